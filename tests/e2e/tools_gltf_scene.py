"""A 3DS scene with a picture of every kind (written by the tests'
gltf_test_inputs) converted to .glb and .gltf: both pass the Khronos
validator, assimp reads the same triangles, the meshes hold the corners the
library draws, and each material carries its pictures as the README says
(JPEGs that readers take embedded as they are, everything else as PNG,
opacity maps merged, bump maps as normal maps). Lengths are the file's own
(ten times what the 3DS loader makes of them), or the loaded model's times
--scale F, in the vertex data."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import BUILD, check, convert, finish, info, run, workdir  # noqa: E402
from gltf_reader import Gltf, assimp_triangles, compare_corners, validate  # noqa: E402

INPUTS = os.path.join(BUILD, "tests", "gltf_test_inputs")

# Validator warnings the README explains: readers generate the tangents of
# normal-mapped meshes.
EXPLAINED = {"MESH_PRIMITIVE_GENERATED_TANGENT_SPACE"}

with workdir() as d:
    status, out, err = run([INPUTS, d])
    check(status == 0, f"gltf_test_inputs: {status} {err}")
    scene = os.path.join(d, "scene.3ds")
    model = info(scene, full=True)
    names = [m["name"] for m in model["materials"]]

    for target in ("scene.glb", "scene.gltf"):
        out_path = os.path.join(d, target)
        status, warnings = convert(scene, out_path)
        check(status == 0, f"{target}: exit {status}: {warnings}")
        check('"NOWHERE.JPG" of material 12 "Lost"' in warnings, f"{target}: no warning for the missing picture")
        check(warnings.count("ketrel2-convert: warning:") == 1, f"{target}: unexpected warnings {warnings!r}")

        [report] = validate(out_path)
        check(report["errors"] == 0, f"{target}: validator errors {report['messages']}")
        unexplained = [m for m in report["messages"] if m["severity"] <= 1 and m["code"] not in EXPLAINED]
        check(not unexplained, f"{target}: unexplained validator warnings {unexplained}")
        check(assimp_triangles(out_path) == 64, f"{target}: assimp reads {assimp_triangles(out_path)} triangles")

        g = Gltf(out_path)
        # In the file's own units: ten times what the 3DS loader makes of it.
        check(compare_corners(check, model, g, target, scale=10) == 64, f"{target}: triangle count")
        root = g.doc["nodes"][0]
        check(root["rotation"] == [-0.70710677, 0, 0, 0.70710677], f"{target}: root rotation {root.get('rotation')}")
        check(g.doc["scenes"][0]["nodes"] == [0], f"{target}: scene roots {g.doc['scenes'][0]['nodes']}")

        materials = {m["name"]: m for m in g.doc["materials"]}
        check(list(materials) == names, f"{target}: materials {list(materials)}")

        def texture(name, slot="baseColorTexture"):
            return g.material_texture(names.index(name), slot)

        def source_bytes(file):
            with open(os.path.join(d, "textures", file), "rb") as f:
                return f.read()

        # JPEGs readers take go in as they are; the rest becomes PNG.
        for name, file in (("Baseline", "baseline.jpg"), ("Progressive", "progressive.jpg")):
            mime, data = texture(name)
            check(mime == "image/jpeg" and data == source_bytes(file), f"{target}: {name} not embedded as is")
        for name in ("Arithmetic", "Cmyk", "Targa", "TargaAlpha", "Bitmap", "Portable", "Stencil", "Cutout"):
            t = texture(name)
            check(t is not None and t[0] == "image/png" and t[1][:8] == b"\x89PNG\r\n\x1a\n",
                  f"{target}: {name} is not a PNG picture")
        # A picture used as it is by two materials is written once; merged
        # pictures are pictures of their own.
        base = g.doc["materials"][names.index("Baseline")]["pbrMetallicRoughness"]["baseColorTexture"]["index"]
        again = g.doc["materials"][names.index("BaselineAgain")]["pbrMetallicRoughness"]["baseColorTexture"]["index"]
        stencil = g.doc["materials"][names.index("Stencil")]["pbrMetallicRoughness"]["baseColorTexture"]["index"]
        check(base == again and base != stencil, f"{target}: textures {base} {again} {stencil}")
        check(len(g.doc["images"]) == 11, f"{target}: {len(g.doc['images'])} images")

        def mode(name):
            m = materials[name]
            return (m.get("alphaMode", "OPAQUE"), m.get("doubleSided", False),
                    m["pbrMetallicRoughness"]["baseColorFactor"][3])

        check(mode("Glass") == ("BLEND", True, 0.6), f"{target}: Glass {mode('Glass')}")
        check(mode("Stencil") == ("BLEND", False, 1), f"{target}: Stencil {mode('Stencil')}")
        check(mode("Cutout") == ("BLEND", False, 1), f"{target}: Cutout {mode('Cutout')}")
        check(mode("Baseline") == ("OPAQUE", False, 1), f"{target}: Baseline {mode('Baseline')}")
        factor = materials["Targa"]["pbrMetallicRoughness"]["baseColorFactor"]
        check(factor[:3] == [100 / 255, 200 / 255, 210 / 255] or
              max(abs(a - b) for a, b in zip(factor, [100 / 255, 200 / 255, 210 / 255])) < 1e-6,
              f"{target}: Targa base colour {factor} (red, green, blue from the 3DS colour)")
        check(materials["Targa"]["pbrMetallicRoughness"]["metallicFactor"] == 0, f"{target}: metallic")
        check(texture("Relief", "normalTexture") is not None, f"{target}: Relief has no normal map")
        check(texture("Lost") is None and texture("Glass") is None, f"{target}: a texture that is not there")

        if target.endswith(".gltf"):
            files = sorted(os.listdir(d))
            companions = [f for f in files if f.startswith("scene") and f not in ("scene.3ds", "scene.glb", target)]
            check(all(not f.lower().endswith(".bin") for f in companions), f"companions {companions}")
            check("scene.glbuf" in companions and len(companions) == 12, f"companions {companions}")
            check(not [f for f in files if f.startswith(".")], f"temporary files left: {files}")

    # --scale F in place of the file's units: the loaded model times F, in
    # the positions themselves (the root node only turns the up axis).
    for factor in ("1", "0.25", "2.5e2"):
        out_path = os.path.join(d, "scaled.glb")
        status, warnings = convert(scene, out_path, options=["--scale", factor])
        check(status == 0, f"--scale {factor}: exit {status}: {warnings}")
        g = Gltf(out_path)
        check(compare_corners(check, model, g, f"--scale {factor}", scale=float(factor)) == 64,
              f"--scale {factor}: triangle count")
        check(set(g.doc["nodes"][0]) <= {"name", "rotation", "children"}, f"--scale {factor}: root {g.doc['nodes'][0]}")
        [report] = validate(out_path)
        check(report["errors"] == 0, f"--scale {factor}: validator errors {report['messages']}")
    # A factor that is no number above 0, or one for .bin output: usage errors.
    for options, target in ((["--scale", "0"], "x.glb"), (["--scale", "-2"], "x.glb"), (["--scale", "nan"], "x.glb"),
                            (["--scale", "inf"], "x.glb"), (["--scale", "1e999"], "x.glb"), (["--scale", "ten"], "x.glb"),
                            (["--scale", " 2"], "x.glb"), (["--scale", "2"], "x.bin")):
        status, warnings = convert(scene, os.path.join(d, target), options=options)
        check(status == 2 and "usage:" in warnings, f"{options} {target}: exit {status}: {warnings!r}")
        check(not os.path.exists(os.path.join(d, target)), f"{options} {target}: written")
    # A factor that takes coordinates beyond the float range says so.
    status, warnings = convert(scene, os.path.join(d, "huge.glb"), options=["--scale", "1e38"])
    check(status == 0 and "exceed the float range at scale 1e+38" in warnings, f"--scale 1e38: {status} {warnings!r}")

finish()
