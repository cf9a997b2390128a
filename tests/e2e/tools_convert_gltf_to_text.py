"""glTF written by another program (Debian's assimp, exporting a 3DS scene
written by lib3ds, our own 3DS of the demo model, and a BVH capture, whose
glTF has a skinned mesh and an animation) converted to .txt: the text file
reads back, in ketrel2-info, as the model the glTF reads as, every number
the same, but for what the text format does not hold (face-group names,
the two-sided flag, the channel layouts and key values of an animation,
whose poses it keeps) and the model's boxes of a skinned mesh (a text model
takes its boxes from the positions as drawn)."""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import BUILD, check, convert, finish, info, run, workdir  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
DEMO = os.path.join(SOURCE, "data", "meshes", "test.txt")
BVH = os.path.join(SOURCE, "tests", "fixtures", "bvh", "branching.bvh")
LIB3DS_WRITER = os.path.join(BUILD, "tests", "lib3ds_write_scene")


def assimp_gltf(source, target):
    """assimp's glTF 2.0 export of `source`; True when it wrote `target`."""
    status, out, err = run(["assimp", "export", source, target, "-fgltf2"])
    return check(status == 0 and os.path.exists(target), f"assimp export {source}: {status} {err} {out[-300:]!r}")


def differences(a, b, path=""):
    """Paths at which two JSON values differ."""
    if isinstance(a, dict) and isinstance(b, dict):
        out = []
        for key in sorted(set(a) | set(b)):
            out += differences(a.get(key), b.get(key), f"{path}.{key}")
        return out
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b) and any(isinstance(x, dict) for x in a):
        out = []
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, f"{path}[{i}]")
        return out
    return [] if a == b else [path]


def allowed(path, skinned):
    """What the text format does not hold, or holds otherwise."""
    last = path.rsplit(".", 1)[-1]
    if last in ("file", "group_material_names", "two_sided", "channel_layout", "translate_key_values",
                "rotate_key_values"):
        return True
    return skinned and last in ("bounds", "min", "max") or skinned and path.endswith(".bounds")


with workdir() as d:
    inputs = []
    scene = os.path.join(d, "scene.3ds")
    status, _, err = run([os.path.abspath(LIB3DS_WRITER), scene])
    if check(status == 0, f"lib3ds writer: {err}"):
        inputs.append(("lib3ds scene", scene, False))
    demo3ds = os.path.join(d, "demo.3ds")
    status, _ = convert(DEMO, demo3ds)
    if check(status == 0, "demo to .3ds"):
        inputs.append(("demo model", demo3ds, False))
    walk = os.path.join(d, "walk.bvh")
    shutil.copy(BVH, walk)
    inputs.append(("motion capture", walk, True))

    for label, source, skinned in inputs:
        gltf = os.path.splitext(source)[0] + "-assimp.gltf"
        if not assimp_gltf(source, gltf):
            continue
        text = os.path.splitext(source)[0] + "-back.txt"
        status, warnings = convert(gltf, text)
        check(status == 0, f"{label}: glTF to .txt exited {status}: {warnings}")
        a = info(gltf, full=True)
        b = info(text, full=True)
        if not (a and b):
            continue
        check(a["num_meshes"] > 0, f"{label}: the glTF has no meshes")
        if skinned:
            check(a["skeletons"] and a["skeletons"][0]["num_bones"] > 10, f"{label}: no skeleton in the glTF")
        unexpected = [p for p in differences(a, b) if not allowed(p, skinned)]
        check(unexpected == [], f"{label}: the text model differs at {unexpected[:10]}")
        # And once more through text: nothing changes any more.
        again = os.path.splitext(source)[0] + "-again.txt"
        status, _ = convert(text, again)
        with open(text, "rb") as x, open(again, "rb") as y:
            check(status == 0 and x.read() == y.read(), f"{label}: .txt to .txt is not the same file")

finish()
