"""A 3DS file built chunk by chunk here, through ketrel2-info, converted with
ketrel2-convert and read back through the binary loader: the meshes and
materials must come back as far as the binary format carries them, and the
3DS-only data (pivots, scale, opacity map, two-sided, colour flags, face
groups) must be reported as lost."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import INFO, check, compare_roundtrip, convert, finish, info, run, workdir  # noqa: E402


def chunk(cid, payload=b"", *subs):
    body = payload + b"".join(subs)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def name(text):
    return text.encode("latin-1") + b"\0"


def floats(*values):
    return struct.pack(f"<{len(values)}f", *values)


def percent(p):
    return struct.pack("<HIh", 0x0030, 8, p)


def vertices(points):
    return chunk(0x4110, struct.pack("<H", len(points)) + b"".join(floats(*p) for p in points))


def texcoords(pairs):
    return chunk(0x4140, struct.pack("<H", len(pairs)) + b"".join(floats(*p) for p in pairs))


def faces(triangles, *groups):
    payload = struct.pack("<H", len(triangles)) + b"".join(struct.pack("<4H", *t, 7) for t in triangles)
    return chunk(0x4120, payload, *groups)


def group(material, numbers):
    return chunk(0x4130, name(material) + struct.pack(f"<H{len(numbers)}H", len(numbers), *numbers))


red = chunk(0xAFFF, b"",
            chunk(0xA000, name("Red")),
            chunk(0xA010, b"", chunk(0x0011, bytes([10, 20, 30]))),
            chunk(0xA020, b"", chunk(0x0011, bytes([255, 128, 0]))),
            chunk(0xA030, b"", chunk(0x0010, floats(0.25, 0.5, 0.75))),
            chunk(0xA050, percent(25)),
            chunk(0xA081),
            chunk(0xA200, b"", chunk(0x0030, struct.pack("<h", 100)), chunk(0xA300, name("red.tga"))),
            chunk(0xA230, percent(50), chunk(0xA300, name("bump.tga"))),
            chunk(0xA210, percent(100), chunk(0xA300, name("op.tga"))))
blue = chunk(0xAFFF, b"",
             chunk(0xA000, name("Blue\xe9")),
             chunk(0xA020, b"", chunk(0x0010, floats(0, 0, 1))))
box = chunk(0x4000, name("Box"),
            chunk(0x4100, b"",
                  vertices([(11, 2, 3), (13, 2, 3), (13, 4, 3), (11, 4, 3)]),
                  texcoords([(0, 0), (1, 0), (1, 1), (0, 1)]),
                  faces([(0, 1, 2), (0, 2, 3)], group("Red", [0]), group("Nope", [1]))))
tri = chunk(0x4000, name("Tri"),
            chunk(0x4100, b"",
                  vertices([(0, 0, 0), (0, 0, 1), (0, 1, 0)]),
                  texcoords([(0.5, 0.25), (0.75, 0.5), (0.125, 1)]),
                  faces([(0, 1, 2)])))
lamp = chunk(0x4000, name("Lamp"), chunk(0x4600, floats(1, 2, 3)))
scene = chunk(0x4D4D, b"",
              chunk(0x0002, struct.pack("<i", 3)),
              chunk(0x3D3D, b"", chunk(0x0100, floats(20)), red, blue, box, tri, lamp),
              chunk(0xB000, b"", chunk(0xB002, b"", chunk(0xB013, floats(1, 0, 0)))))

with workdir() as d:
    src = os.path.join(d, "scene.3DS")
    with open(src, "wb") as f:
        f.write(scene)
    status, raw, err = run([os.path.abspath(INFO), "--full", src])
    check(status == 0 and err == "", f"info on the 3DS file: {status} {err!r}")
    model = json.loads(raw)

    # What the 3DS loader read, as the tool shows it.
    check(model["num_meshes"] == 3 and model["num_materials"] == 2 and model["scale"] == 2,
          f"counts/scale: {model['num_meshes']} {model['num_materials']} {model['scale']}")
    mbox, mtri, mlamp = model["meshes"]
    check(mbox["pivot"] == [1, 0, 0] and mbox["positions"][0] == [20, 4, 6], f"pivot then scale: {mbox}")
    check(mbox["face_materials"] == [0, 65535] and mbox["group_material_names"] == ["Red", "Nope"],
          f"Box groups {mbox['face_materials']} {mbox['group_material_names']}")
    check(mbox["normals"] == 4 and mbox["normal_indices"] == mbox["indices"], "Box flat normals")
    check(mtri["face_materials"] == [] and mtri["texcoords"][2] == [0.125, 1], f"Tri {mtri}")
    check(mlamp["vertices"] == 0 and mlamp["triangles"] == 0, "Lamp")
    mred, mblue = model["materials"]
    check(mred["ambient"] == [10 / 255, 20 / 255, 30 / 255] or
          [round(c * 255) for c in mred["ambient"]] == [10, 20, 30], f"Red ambient {mred['ambient']}")
    check(mred["diffuse"][0] == 1 and mred["diffuse"][2] == 0, f"Red diffuse not red, green, blue {mred['diffuse']}")
    check(mred["specular"] == [0.25, 0.5, 0.75] and mred["has_specular"] and not mred["has_diffuse"],
          f"Red specular {mred}")
    check(mred["alpha"] == 0.75 and mred["two_sided"] and mred["bump_strength"] == 0.005, f"Red {mred}")
    check(mred["texture"] == "red.tga" and mred["bump_map"] == "bump.tga" and mred["opacity_map"] == "op.tga",
          f"Red maps {mred}")
    check(mblue["name"] == "Blue\u00e9" and mblue["diffuse"] == [0, 0, 1] and mblue["texture"] is None,
          f"Blue {mblue!r}")

    out = os.path.join(d, "scene.bin")
    status, warnings = convert(src, out)
    check(status == 0, f"convert: {status} {warnings}")
    for word in ("pivots", "scale", "opacity", "two-sided", "HasAmbient", "face-group", "without per-triangle"):
        check(word in warnings, f"no warning about {word!r}: {warnings}")
    check("normal" not in warnings, f"flat normals are one per vertex, yet: {warnings}")
    result = info(out, full=True)

    # Tri had no per-triangle materials: it reads back "no material" on each.
    check(result["meshes"][1]["face_materials"] == [65535], f"Tri {result['meshes'][1]['face_materials']}")
    model["meshes"][1]["face_materials"] = [65535]
    compare_roundtrip(model, result, "3ds -> bin")

    # An object whose face list comes before its vertex list, with fewer
    # texture coordinates than vertices, and its material written after it:
    # it loads, the coordinates are padded with (0, 0), the group finds no
    # material yet (65535) and the face outside every group gets material 0.
    late = chunk(0x4000, name("Late"),
                 chunk(0x4100, b"",
                       faces([(0, 1, 2), (2, 1, 0)], group("Red", [0])),
                       vertices([(0, 0, 0), (10, 0, 0), (0, 10, 0)]),
                       texcoords([(0.5, 0.25)])))
    ordered = chunk(0x4D4D, b"", chunk(0x3D3D, b"", late, red))
    src = os.path.join(d, "order.3ds")
    with open(src, "wb") as f:
        f.write(ordered)
    late_model = info(src, full=True)
    if late_model:
        mesh = late_model["meshes"][0]
        check(mesh["texcoords"] == [[0.5, 0.25], [0, 0], [0, 0]], f"padded texture coordinates {mesh['texcoords']}")
        check(mesh["indices"] == [0, 1, 2, 2, 1, 0] and mesh["positions"][1] == [1, 0, 0], f"Late {mesh}")
        check(mesh["face_materials"] == [65535, 0], f"Late face materials {mesh['face_materials']}")

finish()
