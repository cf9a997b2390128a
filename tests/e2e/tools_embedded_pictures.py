"""Pictures that a glTF file holds inside it survive a conversion to the
formats that name their maps by file (.txt, .3ds, .bin): each is written
beside the output as OUT-N.png or OUT-N.jpg with its bytes as they were,
the materials name those files, and converting the result back to .glb
gives the same pictures, byte for byte. Back to .glb from the .glb itself,
with no picture files anywhere, the pictures stay too."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import check, convert, finish, info, workdir  # noqa: E402
from gltf_reader import Gltf  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
DEMO = os.path.join(SOURCE, "data", "meshes", "test.txt")


def pictures(path):
    """The material-ordered base-colour pictures of a .glb: (mime, bytes)."""
    gltf = Gltf(path)
    out = []
    for material in gltf.doc.get("materials", []):
        texture = material.get("pbrMetallicRoughness", {}).get("baseColorTexture")
        if texture is None:
            out.append(None)
            continue
        image = gltf.doc["textures"][texture["index"]]["source"]
        out.append((gltf.image_mime(image), gltf.image_bytes(image)))
    return out


with workdir() as d:
    embedded = os.path.join(d, "embedded.glb")
    status, err = convert(DEMO, embedded)
    check(status == 0, f"demo to .glb: {status} {err}")
    original = pictures(embedded)
    check(len(original) == 5 and all(original), f"the demo's .glb holds {original and len(original)} pictures")

    # The .glb alone, in a folder of its own: nothing to find beside it.
    alone = os.path.join(d, "alone")
    os.mkdir(alone)
    shutil.move(embedded, os.path.join(alone, "in.glb"))
    status, err = convert("in.glb", "again.glb", cwd=alone)
    check(status == 0 and "left out" not in err, f".glb to .glb: {status} {err}")
    check(pictures(os.path.join(alone, "again.glb")) == original, ".glb to .glb changed or lost its pictures")

    for extension in (".txt", ".3ds", ".bin"):
        folder = os.path.join(d, extension[1:])
        os.mkdir(folder)
        status, err = convert(os.path.join(alone, "in.glb"), os.path.join(folder, "Out" + extension))
        check(status == 0, f".glb to {extension}: {status} {err}")
        written = sorted(f for f in os.listdir(folder) if f != "Out" + extension)
        check(written == ["Out-0.png", "Out-1.jpg", "Out-2.png", "Out-3.png", "Out-4.jpg"],
              f"{extension}: files beside the output: {written}")
        check("5 pictures held inside the input are written beside the output" in err,
              f"{extension}: the written pictures are not named: {err}")
        model = info(os.path.join(folder, "Out" + extension), cwd=folder)
        if model:
            names = [m.get("texture") for m in model["materials"]]
            check(all(n in written for n in names), f"{extension}: the materials name {names}")
        status, err = convert("Out" + extension, "back.glb", cwd=folder)
        check(status == 0, f"{extension} to .glb: {status} {err}")
        check(pictures(os.path.join(folder, "back.glb")) == original,
              f"{extension}: the pictures did not come back the same")

finish()
