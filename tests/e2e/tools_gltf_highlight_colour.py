"""A 3DS cube lit only by its specular colour (diffuse black, specular
white) with a specular map and a shininess map, converted to .glb: the
Khronos validator passes it without errors or warnings, the material carries
KHR_materials_specular (specularColorFactor 25 x the colour, so that
F0 = 0.04 x factor is the colour; the specular map as specularColorTexture,
a PNG of its pixels) and names the extension as used; the shininess map,
which glTF cannot hold, is named in a warning."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import check, convert, finish, workdir  # noqa: E402
from gltf_reader import Gltf, validate  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import viewer_files as vf  # noqa: E402


def chunk(cid, payload=b"", *subs):
    body = payload + b"".join(subs)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def name(text):
    return text.encode("latin-1") + b"\0"


def colour(r, g, b):
    return chunk(0x0011, bytes([r, g, b]))


def percent(p):
    return chunk(0x0030, struct.pack("<h", p))


def cube_3ds():
    material = chunk(0xAFFF, b"", chunk(0xA000, name("Shine")),
                     chunk(0xA010, b"", colour(0, 0, 0)), chunk(0xA020, b"", colour(0, 0, 0)),
                     chunk(0xA030, b"", colour(255, 255, 255)),
                     chunk(0xA204, b"", percent(100), chunk(0xA300, name("SHINE.PNG"))),
                     chunk(0xA33C, b"", percent(100), chunk(0xA300, name("gloss.png"))))
    points, triangles = vf._box(-10, -10, -10, 10, 10, 10)
    vertices = chunk(0x4110, struct.pack("<H", len(points)) + b"".join(struct.pack("<3f", *p) for p in points))
    group = chunk(0x4130, name("Shine") + struct.pack("<H", len(triangles)) +
                  b"".join(struct.pack("<H", i) for i in range(len(triangles))))
    faces = chunk(0x4120, struct.pack("<H", len(triangles)) +
                  b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in triangles), group)
    obj = chunk(0x4000, name("Cube"), chunk(0x4100, b"", vertices, faces))
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)), chunk(0x3D3D, b"", material, obj))


with workdir() as d:
    source = os.path.join(d, "cube.3ds")
    with open(source, "wb") as f:
        f.write(cube_3ds())
    shine = vf.png_bytes(4, 4, [bytes([200, 100, 50] * 4)] * 4)
    with open(os.path.join(d, "shine.png"), "wb") as f:
        f.write(shine)
    with open(os.path.join(d, "gloss.png"), "wb") as f:
        f.write(shine)
    out = os.path.join(d, "cube.glb")
    status, warnings = convert(source, out)
    check(status == 0, f"exit {status}: {warnings}")
    check('shininess map "gloss.png" of material 0 "Shine"' in warnings, f"the shininess map is not named: {warnings!r}")
    check('specular map "' not in warnings and "SHINE.PNG" not in warnings, f"the specular map is reported: {warnings!r}")
    [report] = validate(out)
    check(report["errors"] == 0 and report["warnings"] == 0, f"validator: {report['messages']}")
    g = Gltf(out)
    check(g.doc.get("extensionsUsed") == ["KHR_materials_specular"], f"extensionsUsed {g.doc.get('extensionsUsed')}")
    [material] = g.doc["materials"]
    check(material["pbrMetallicRoughness"]["baseColorFactor"] == [0, 0, 0, 1], f"base colour {material}")
    ext = material.get("extensions", {}).get("KHR_materials_specular", {})
    check(ext.get("specularColorFactor") == [25, 25, 25], f"specularColorFactor {ext}")
    texture = ext.get("specularColorTexture", {}).get("index")
    if check(texture is not None, f"no specularColorTexture: {ext}"):
        source_image = g.doc["textures"][texture]["source"]
        check(g.image_mime(source_image) == "image/png", "the specular map is not a PNG")
        written = os.path.join(d, "written-shine.png")
        with open(written, "wb") as f:
            f.write(g.image_bytes(source_image))
        w, h, channels, pixels = vf.read_png(written)
        check((w, h) == (4, 4) and bytes(pixels[:3]) == bytes([200, 100, 50]), f"specular map pixels {w}x{h}")


finish()
