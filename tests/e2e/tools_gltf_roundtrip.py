"""Round trips into glTF: a text model (normals split at shared vertices,
materials, a mesh without material, vertices bound to bones beside unbound
ones), the same model after conversion to .bin, and the demo's own model
(bump map, a wall bound to a bone) are converted to .glb and .gltf and read
back: the meshes hold the corners the library draws with the same
materials, the skin places them where drawing does, the Khronos validator
reports no error and assimp counts the same triangles."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, check, convert, f32, finish, info, run, workdir  # noqa: E402
from gltf_reader import Gltf, assimp_triangles, compare_corners, validate  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
EXPLAINED = {"MESH_PRIMITIVE_GENERATED_TANGENT_SPACE"}

# Body: vertex 0 is used with normals 0 and 2 (two glTF vertices), vertex 2
# with normals 0 and 1, which are equal (one glTF vertex); normal 3 is not of
# length 1. Vertices 1 and 3 are bound to bones, 0 and 2 not. Lid uses
# material 1, Bare none. Knee has key frames.
MODEL = b"""\
Meshes: 3
"Body" 0 0
4
0 0 0 0 0 0 -1
1 1 0 0 1 0 1
2 1 1 0 1 1 -1
3 0 1 0.5 0 1 0
4
0 0 1
0 0 1
0 0.6 0.8
0 0 2
2
0 0 1 2 0 0 1
1 0 2 3 2 1 3
"Lid" 0 1
3
0 0 0 1 0.25 0.75 -1
1 1 0 1 0.5 0.5 -1
2 0 1 1 0.75 0.25 -1
1
0 0 1
1
0 0 1 2 0 0 0
"Bare" 0 -1
3
0 2 0 0 0 0 -1
1 3 0 0 0 0 -1
2 2 1 0 0 0 -1
1
0 0 -1
1
0 0 2 1 0 0 0
Materials: 2
"Skin"
0.1 0.2 0.3 1
0.8 0.4 0.2 0.5
0 0 0 1
0
0
0
""
""
"Paint"
0 0 0 1
0.25 0.5 0.75 1
0.5 0.5 0.5 1
0
0
0
""
""
Frames: 10
Bones: 2
"Hip"
""
0 1 2 3 0.1 0.2 0.3
0
0
"Knee"
"Hip"
0 0.5 0 0 0 0 1.2
1
5 0 0.25 0
2
0 0 0 0
10 0.5 0 0
"""


def check_file(path, model, label, triangles, skinned_meshes=()):
    status, warnings = convert(*path)
    check(status == 0, f"{label}: exit {status}: {warnings}")
    target = path[1]
    [report] = validate(target)
    check(report["errors"] == 0, f"{label}: validator errors {report['messages']}")
    unexplained = [m for m in report["messages"] if m["severity"] <= 1 and m["code"] not in EXPLAINED]
    check(not unexplained, f"{label}: unexplained validator warnings {unexplained}")
    check(assimp_triangles(target) == triangles, f"{label}: assimp reads {assimp_triangles(target)} triangles")
    g = Gltf(target)
    check(compare_corners(check, model, g, label) == triangles, f"{label}: triangle count")
    nodes = g.doc["nodes"]
    skinned = [nodes[n]["name"] for n in g.doc["scenes"][0]["nodes"][1:]]
    check(skinned == list(skinned_meshes), f"{label}: skinned mesh nodes {skinned}")
    for n in g.doc["scenes"][0]["nodes"][1:]:
        check("skin" in nodes[n] and not any(k in nodes[n] for k in ("translation", "rotation", "matrix")),
              f"{label}: skinned node {nodes[n]}")
    return g, warnings


with workdir() as d:
    text = os.path.join(d, "model.txt")
    with open(text, "wb") as f:
        f.write(MODEL)
    model = info(text, full=True)

    for target in ("model.glb", "model.gltf"):
        g, warnings = check_file((text, os.path.join(d, target)), model, target, 4, ["Body"])
        body = g.doc["meshes"][0]
        positions = g.doc["accessors"][body["primitives"][0]["attributes"]["POSITION"]]
        check(positions["count"] == 5, f"{target}: Body has {positions['count']} glTF vertices, not 5")
        check("normals that are not of length 1" in warnings and "mesh 0 \"Body\" (1 vertices)" in warnings,
              f"{target}: warnings {warnings!r}")
        check("ambient colours have no place" in warnings, f"{target}: warnings {warnings!r}")
        # The specular colour travels in KHR_materials_specular: 25 times
        # the colour, so that F0 = 0.04 x factor is the colour itself.
        for i, material in enumerate(model["materials"]):
            highlight = material["specular"]
            ext = g.doc["materials"][i].get("extensions", {}).get("KHR_materials_specular")
            if any(highlight):
                check(ext is not None and all(abs(a - 25 * b) < 1e-4 for a, b in zip(ext["specularColorFactor"], highlight)),
                      f"{target}: material {i} specular {highlight} written as {ext}")
                check("KHR_materials_specular" in g.doc.get("extensionsUsed", []), f"{target}: extensionsUsed")
            else:
                check(ext is None, f"{target}: material {i} without specular colour has {ext}")
        m = g.doc["materials"]
        check([x["name"] for x in m] == ["Skin", "Paint"], f"{target}: materials {m}")
        check(m[0]["pbrMetallicRoughness"]["baseColorFactor"] == [0.8, 0.4, 0.2, 0.5] and m[0]["alphaMode"] == "BLEND",
              f"{target}: Skin {m[0]}")
        check(m[1]["alphaMode"] == "OPAQUE", f"{target}: Paint {m[1]}")
        skin = g.doc["skins"][0]
        bones = [g.doc["nodes"][j].get("name") for j in skin["joints"]]
        check(bones == ["Hip", "Knee", "unbound vertices"], f"{target}: joints {bones}")
        hip = g.doc["nodes"][skin["joints"][0]]
        check(hip["translation"] == [1, 2, 3] and skin["joints"][1] in hip["children"], f"{target}: Hip {hip}")
        check(len(g.accessor(skin["inverseBindMatrices"])) == 3, f"{target}: inverse bind matrices")
        [animation] = g.doc["animations"]
        targets = [(c["target"]["node"], c["target"]["path"]) for c in animation["channels"]]
        knee = skin["joints"][1]
        check(targets == [(knee, "translation"), (knee, "rotation")], f"{target}: channels {targets}")
        check(g.accessor(animation["samplers"][1]["input"]) == [0, f32(10 / 30)], f"{target}: Knee's key times")

    # The same model through the compact binary format (no skeleton: the
    # vertices are drawn where that format holds them).
    binary = os.path.join(d, "model.bin")
    status, _ = convert(text, binary)
    check(status == 0, "text to .bin")
    model_bin = info(binary, full=True)
    check_file((binary, os.path.join(d, "binary.glb")), model_bin, "binary.glb", 4)

    # --up y leaves the root unturned.
    status, out, err = run([os.path.abspath(CONVERT), "--up", "y", text, os.path.join(d, "up.glb")])
    check(status == 0, f"--up y: {status} {err}")
    check("rotation" not in Gltf(os.path.join(d, "up.glb")).doc["nodes"][0], "--up y: the root turns")

    # The demo's model with its pictures.
    demo = os.path.join(SOURCE, "data", "meshes", "test.txt")
    demo_model = info(demo, full=True)
    target = os.path.join(d, "demo.glb")
    status, out, err = run([os.path.abspath(CONVERT), "--textures", os.path.join(SOURCE, "data", "textures"), demo,
                            target])
    check(status == 0 and "not found" not in err, f"demo: {status} {err}")
    [report] = validate(target)
    check(report["errors"] == 0, f"demo: validator errors {report['messages']}")
    check(all(m["code"] in EXPLAINED for m in report["messages"] if m["severity"] <= 1), f"demo: {report['messages']}")
    check(assimp_triangles(target) == 264, f"demo: assimp reads {assimp_triangles(target)} triangles")
    g = Gltf(target)
    check(compare_corners(check, demo_model, g, "demo") == 264, "demo: triangle count")
    bricks = [m for m in g.doc["materials"] if m["name"] == "Bricks"][0]
    check("normalTexture" in bricks and "baseColorTexture" in bricks["pbrMetallicRoughness"], f"demo: Bricks {bricks}")
    check(len(g.doc["images"]) == 6, f"demo: {len(g.doc['images'])} images")
    wall = [n for n in g.doc["nodes"] if n.get("name") == "Wall"][0]
    check("skin" in wall, "demo: the wall is not skinned")

    # An empty model (a whole text model of no meshes) gives an empty scene
    # that still validates.
    empty = os.path.join(d, "empty.txt")
    with open(empty, "wb") as f:
        f.write(b"Meshes: 0\nMaterials: 0\nend\n")
    for target in ("empty.glb", "empty.gltf"):
        status, warnings = convert(empty, os.path.join(d, target))
        check(status == 0 and empty + " holds no meshes" in warnings, f"{target}: {status} {warnings!r}")
        [report] = validate(os.path.join(d, target))
        check(report["errors"] == 0 and report["warnings"] == 0, f"{target}: {report['messages']}")
        check(Gltf(os.path.join(d, target)).doc.get("meshes") is None, f"{target}: meshes in an empty model")
    check(sorted(f for f in os.listdir(d) if f.startswith("empty")) == ["empty.glb", "empty.gltf", "empty.txt"],
          f"empty: files {os.listdir(d)}")

    # Usage and write errors (a skeleton file into .bin is a usage error).
    with open(os.path.join(d, "a.bvh"), "wb") as f:
        f.write(b"HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 3 Xrotation Yrotation Zrotation\n}\n"
                b"MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3\n")
    for args, code in ((["--up", "x", text, "x.glb"], 2), ([text, "x.obj"], 2), (["--up"], 2),
                       ([os.path.join(d, "a.bvh"), "x.bin"], 2), (["--textures", d, text, "x.bin"], 2),
                       ([text, os.path.join(d, "no folder", "x.gltf")], 1)):
        status, out, err = run([os.path.abspath(CONVERT)] + args, cwd=d)
        check(status == code, f"{args}: exit {status}, not {code}: {err}")
    status, out, err = run([os.path.abspath(CONVERT), text, os.path.join(d, "no folder", "x.glb")])
    check(status == 1 and "Cannot create file" in err and "x.glb" in err, f"unwritable: {status} {err}")

finish()
