"""A hand-written text model through ketrel2-info, then converted with
ketrel2-convert and read back through the binary loader: the meshes and
materials must come back as far as the binary format carries them, and what
it cannot carry must be reported."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import (INFO, check, compare_roundtrip, convert, corner_normals, f32, finish, info,  # noqa: E402
                    run, workdir)

# Body: one normal per vertex. Lid: fewer normals than vertices, all corners
# below the vertex count. Cap: a corner names normal 4 of 5 with only 3
# vertices. Dot: a vertex and no triangles. Materials: Skin, Glass (a
# Latin-1 name, transparent, no maps) and X (a one-letter name).
MODEL = b"""\
a comment line that no section reads
Meshes: 4
"Body" 0 0
4
0 0.0 0.0 0.0 0.0 0.0 -1
0 1.0 0.0 0.0 1.0 0.0 -1
0 1.0 1.0 0.0 1.0 1.0 -1
0 0.1 1.0 -2.5 0.25 0.25 -1
4
0 0 1
0 0.6 0.8
0.6 0 0.8
0 0 -1
2
0 0 1 2 0 1 2
0,0,2,3,0,2,3
"Lid" 0 1
3
0 0 0 1 0 0 -1
0 3.4028234e38 0 1 1 0 -1
0 0 1e-5 1 0 1 -1
2
0 1 0
1 0 0
1
0 0 1 2 0 1 1
"Cap" 0 -1
3
0 -1 -1 -1 0.5 0.5 -1
0 -2 -1 -1 0.5 0.5 -1
0 -1 -2 -1 0.5 0.5 -1
5
1 0 0
0 1 0
0 0 1
0 0 -1
-1 0 0
1
0 0 1 2 4 3 0
"Dot" 0 -1
1
0 7 7 7 0 0 -1
0
0
Materials: 3
"Skin"
0.1 0.2 0.3 1
0.4 0.5 0.6 1.0
0.7 0.8 0.9 1
unused
unused
0.005
"skin.tga"
"skin_bump.jpg"
"Gl\xe4s"
0 0 0 1
0.2 0.4 0.6 0.5
0 0 0 1
unused
unused
0
""
""
"X"
0 0 0 1
1 1 1 1
0 0 0 1
unused
unused
0
"x.tga"
""
Bones: 0
the last line is never examined
"""

with workdir() as d:
    src = os.path.join(d, "model.txt")
    with open(src, "wb") as f:
        f.write(MODEL)
    status, raw, err = run([os.path.abspath(INFO), "--full", src])
    check(status == 0 and err == "", f"info on the text model: {status} {err!r}")
    text = json.loads(raw)

    # What the text loader read, as the tool shows it.
    check(text["kind"] == "model" and text["num_meshes"] == 4 and text["num_materials"] == 3,
          f"counts: {text['num_meshes']} {text['num_materials']}")
    body, lid, cap, dot = text["meshes"]
    check([m["name"] for m in text["meshes"]] == ["Body", "Lid", "Cap", "Dot"], "mesh names")
    check(body["vertices"] == 4 and body["triangles"] == 2 and body["normals"] == 4, f"Body counts: {body}")
    check(body["positions"][3] == [0.1, 1, -2.5], f"Body vertex 3: {body['positions'][3]}")
    check(b"[0.1, 1, -2.5]" in raw, "floats are not printed in their shortest form")
    check(b"[3.4028235e+38, 0, 1]" in raw and b"1e-05" in raw, "large and small floats not in shortest form")
    check(f32(lid["positions"][1][0]) == f32(3.4028234e38) and f32(lid["positions"][2][1]) == f32(1e-5),
          "floats do not read back to the same float32")
    check(body["texcoords"][3] == [0.25, 0.75], f"v is not 1 - the file's value: {body['texcoords'][3]}")
    check(body["indices"] == [0, 1, 2, 0, 2, 3] and body["normal_indices"] == [0, 1, 2, 0, 2, 3],
          f"Body indices {body['indices']} {body['normal_indices']}")
    check(body["face_materials"] == [0, 0] and cap["face_materials"] == [65535], "face materials")
    check(body["group_material_names"] == ["0"] and cap["group_material_names"] == [""], "group names")
    check(body["vertex_bones"] == [-1] * 4, "vertex bones")
    check(body["bounds"] == {"min": [0, 0, -2.5], "max": [1, 1, 0]}, f"Body bounds {body['bounds']}")
    check(dot["triangles"] == 0 and dot["face_materials"] == [] and dot["normals"] == 0, f"Dot: {dot}")
    skin, glass, x = text["materials"]
    check(skin["name"] == "Skin" and skin["ambient"] == [0.1, 0.2, 0.3] and skin["diffuse"] == [0.4, 0.5, 0.6]
          and skin["specular"] == [0.7, 0.8, 0.9], f"Skin colours are not red, green, blue: {skin}")
    check(skin["has_ambient"] and skin["has_diffuse"] and skin["has_specular"], "Skin colour flags")
    check(skin["texture"] == "skin.tga" and skin["bump_map"] == "skin_bump.jpg" and skin["opacity_map"] is None,
          f"Skin maps: {skin}")
    check(skin["bump_strength"] == 0.005 and skin["alpha"] == 1 and skin["two_sided"] is False, f"Skin: {skin}")
    check(glass["name"] == "Gl\u00e4s" and glass["alpha"] == 0.5, f"Glass: {glass!r}")
    check(glass["texture"] is None and glass["bump_map"] is None, f"Glass has maps: {glass}")
    check(not glass["has_ambient"] and glass["has_diffuse"] and not glass["has_specular"], "Glass colour flags")
    check(text["skeletons"] == [], "a skeleton without bones")

    # Convert, and read the binary file back.
    out = os.path.join(d, "model.bin")
    status, warnings = convert(src, out)
    check(status == 0, f"convert: status {status}: {warnings}")
    for word in ("group material names", "normal lists that are not one per vertex",
                 "normals indexed beyond the vertex count", "material names of one character",
                 "HasAmbient"):
        check(word in warnings, f"no warning about {word!r}: {warnings}")
    for word in ("skeleton", "pivot", "opacity", "two-sided", "scale"):
        check(word not in warnings, f"a warning about {word!r} for a model without one: {warnings}")
    result = info(out, full=True)

    # The one-letter material name cannot be stored: it reads back empty.
    check(result["materials"][2]["name"] == "", "the one-letter name")
    text["materials"][2]["name"] = ""
    compare_roundtrip(text, result, "text -> bin")

    # Cap's corners named a normal past the vertex count: each vertex got its
    # corner's normal and the normal indices are the vertex indices.
    bcap = result["meshes"][2]
    check(bcap["normal_indices"] == bcap["indices"], f"Cap normal indices {bcap['normal_indices']}")
    check(corner_normals(bcap) == [[-1, 0, 0], [0, 0, -1], [1, 0, 0]], f"Cap normals {corner_normals(bcap)}")
    # Lid kept its normal indices; the missing third normal is zero.
    blid = result["meshes"][1]
    check(blid["normal_indices"] == lid["normal_indices"] and blid["normal_vectors"][2] == [0, 0, 0],
          f"Lid normals {blid['normal_vectors']}")

    # The binary file converts to itself byte for byte.
    again = os.path.join(d, "again.bin")
    status, warnings = convert(out, again)
    with open(out, "rb") as a, open(again, "rb") as b:
        check(status == 0 and a.read() == b.read(), "bin -> bin is not the same file")

    # The demo's own model, with its skeleton.
    demo = os.path.join(os.environ.get("KETREL_SOURCE_DIR", "."), "data", "meshes", "test.txt")
    source = info(demo, full=True)
    status, warnings = convert(demo, os.path.join(d, "demo.bin"))
    check(status == 0, f"convert the demo model: {status} {warnings}")
    result = info(os.path.join(d, "demo.bin"), full=True)
    if source and result:
        check(source["meshes"] and source["materials"], "the demo model is empty")
        def near(x, y):
            return all(abs(p - q) <= 1e-5 * (1 + abs(p)) for p, q in zip(x, y))

        def near_box(x, y):
            return near(x["min"], y["min"]) and near(x["max"], y["max"])

        bound_meshes = 0
        for i, (a, b) in enumerate(zip(source["meshes"], result["meshes"])):
            # Bone-bound vertices are written where the rest pose draws them
            # (the unit tests compare the drawn corners), without a bone; the
            # boxes stay within the rounding of that transform.
            if source["skeletons"] and any(bone != -1 for bone in a["vertex_bones"]):
                bound_meshes += 1
                check(all(bone == -1 for bone in b["vertex_bones"]), f"mesh {i}: bones written")
                check(near_box(a["bounds"], b["bounds"]), f"mesh {i}: box {a['bounds']} became {b['bounds']}")
                for key in ("positions", "vertex_bones", "bounds"):
                    a[key] = b[key]
        check(bound_meshes > 0, "the demo model has no bone-bound mesh")
        check(near_box(source["bounds"], result["bounds"]), f"box {source['bounds']} became {result['bounds']}")
        source["bounds"] = result["bounds"]
        compare_roundtrip(source, result, "demo model -> bin")

finish()
