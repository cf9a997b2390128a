"""ketrel2-convert writes the text model format and 3DS: the demo model
through .txt reads back the same in ketrel2-info; through .3ds it reads back
with the same meshes, faces and materials in ketrel2-info and in assimp
(another 3DS reader); a motion capture becomes a skeleton file, and is
refused as .3ds."""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import check, convert, finish, info, run, workdir  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
DEMO = os.path.join(SOURCE, "data", "meshes", "test.txt")
BVH = os.path.join(SOURCE, "tests", "fixtures", "bvh", "branching.bvh")


def without_files(model):
    """The model's JSON without the file names, which differ by design."""
    model = dict(model)
    model.pop("file", None)
    model["skeletons"] = [{k: v for k, v in s.items() if k != "file"} for s in model["skeletons"]]
    return model


with workdir() as d:
    # Text: the same model, every number as it was.
    out_txt = os.path.join(d, "demo.txt")
    status, warnings = convert(DEMO, out_txt)
    check(status == 0 and warnings == "", f"to .txt: {status} {warnings!r}")
    source = info(DEMO, full=True)
    back = info(out_txt, full=True)
    if source and back:
        check(without_files(source) == without_files(back), "the demo model through .txt reads back differently")

    # 3DS: meshes, faces and materials as they were; the skeleton's loss is
    # a warning.
    out_3ds = os.path.join(d, "demo.3ds")
    status, warnings = convert(DEMO, out_3ds)
    check(status == 0, f"to .3ds: {status} {warnings!r}")
    check("skeletons are dropped" in warnings, f"no warning about the skeleton: {warnings!r}")
    back = info(out_3ds, full=True)
    if source and back:
        check(back["num_meshes"] == source["num_meshes"] and back["num_materials"] == source["num_materials"],
              "counts differ after .3ds")
        for a, b in zip(source["meshes"], back["meshes"]):
            for key in ("name", "vertices", "triangles", "indices", "face_materials", "texcoords"):
                check(a[key] == b[key], f"mesh {a['name']}: {key} differs after .3ds")
        for a, b in zip(source["materials"], back["materials"]):
            for key in ("name", "ambient", "diffuse", "specular", "alpha", "texture", "bump_map", "has_ambient"):
                check(a[key] == b[key], f"material {a['name']}: {key} {a[key]!r} became {b[key]!r}")
        check(back["skeletons"] == [], "a skeleton came back from .3ds")

    # assimp reads our 3DS with the same meshes, faces and materials (it
    # unshares vertices, so those are not compared).
    if shutil.which("assimp"):
        status, out, err = run(["assimp", "info", out_3ds, "-r"])
        text = out.decode("latin-1")
        check(status == 0, f"assimp info exited {status}: {err} {text}")
        counts = dict(re.findall(r"^(Meshes|Materials|Faces):\s+(\d+)$", text, re.M))
        check(counts.get("Meshes") == "5", f"assimp meshes: {counts}")
        check(counts.get("Materials") == "5", f"assimp materials: {counts}")
        if source:
            faces = sum(m["triangles"] for m in source["meshes"])
            check(counts.get("Faces") == str(faces), f"assimp faces {counts.get('Faces')}, ours {faces}")
            per_mesh = [int(n) for n in re.findall(r"^\s+\d+ \(\d+\): \[\d+ / \d+ / (\d+) \|", text, re.M)]
            check(sorted(per_mesh) == sorted(m["triangles"] for m in source["meshes"]),
                  f"assimp faces per mesh {per_mesh}")
        names = re.findall(r"^\s+'([^']*)' \(prop\)", text, re.M)
        check(sorted(names) == sorted(m["name"] for m in source["materials"]) if source else names,
              f"assimp material names {names}")
    else:
        check(False, "assimp is not installed (bash tools/deps.sh test installs assimp-utils)")

    # A motion capture: a skeleton file, read back as the same skeleton.
    out_skeleton = os.path.join(d, "walk.txt")
    status, warnings = convert(BVH, out_skeleton)
    check(status == 0, f"bvh to .txt: {status} {warnings!r}")
    with open(out_skeleton) as f:
        lines = f.read().splitlines()
    check("Meshes: 0" in lines and any(line.startswith("Bones: ") for line in lines), "not a skeleton file")
    capture = info(BVH, full=True, skeleton=True)
    skeleton = info(out_skeleton, full=True, skeleton=True)
    if capture and skeleton:
        a, b = capture, skeleton
        check(a["num_bones"] == b["num_bones"] and a["num_frames"] == b["num_frames"], "bone or frame counts differ")
        for p, q in zip(a["bones"], b["bones"]):
            for key in ("name", "parent", "translation", "rotation", "matrix"):
                check(p[key] == q[key], f"bone {p['name']}: {key} {p[key]} became {q[key]}")

    # ... and has no 3DS form.
    out_refused = os.path.join(d, "walk.3ds")
    status, warnings = convert(BVH, out_refused)
    check(status == 1 and "a skeleton has no 3DS form" in warnings, f"bvh to .3ds: {status} {warnings!r}")
    check(not os.path.exists(out_refused), "a .3ds file was written for a skeleton")

finish()
