"""glTF written by programs no one here wrote loads with the counts those
programs give. glTF Transform (the pinned npm package in
tools/gltf-transform) lays our demo model and a 3DS scene out again as a
.glb with its pictures inside, as a .gltf with its buffer and pictures in
files of their own, with one buffer file per mesh, without indices
(unweld), with quantized attributes (KHR_mesh_quantization: normalised
integers under a node that scales them back) and with sparse accessors
where they pay;
assimp exports the 3DS scene as .glb and .gltf. ketrel2-info reads each with
as many meshes as the file has primitives and as many triangles and
vertices as `gltf-transform inspect` and `assimp info` count (a primitive
keeps the vertices it uses: meshes of several primitives share theirs in
glTF), inside the same box as the original, and ketrel2-view draws one of
them."""
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import BUILD, check, convert, finish, info, run, workdir  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")

# Two quads whose texture coordinates are all (0, 0) in glTF but one (the
# text format and glTF both turn v): glTF Transform stores such a list
# sparse.
ZEROS = b"""\
Meshes: 1
"Sheet" 0 -1
6
0 0 0 0 0 0 -1
1 1 0 0 0 0 -1
2 1 1 0 0 0 -1
3 0 1 0 0 0 -1
4 2 0 0 0 0 -1
5 2 1 0 0.5 0.5 -1
1
0 0 1
4
0 0 1 2 0 0 0
0 0 2 3 0 0 0
0 1 4 5 0 0 0
0 1 5 2 0 0 0
Materials: 0
"""
TRANSFORM = os.path.join(SOURCE, "tools", "gltf-transform", "node_modules", ".bin", "gltf-transform")
INPUTS = os.path.join(BUILD, "tests", "gltf_test_inputs")
VIEW = os.path.join(BUILD, "ketrel2-view")

if not os.path.exists(TRANSFORM):
    check(False, "glTF Transform is not installed (tools/deps.sh test)")
    finish()
if shutil.which("assimp") is None:
    check(False, "assimp is not installed (tools/deps.sh test)")
    finish()


def gltf_json(path):
    """The JSON of a .glb or .gltf file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"glTF":
        length = struct.unpack_from("<I", data, 12)[0]
        data = data[20:20 + length]
    return json.loads(data)


def transform(*args):
    proc = subprocess.run([TRANSFORM] + [str(a) for a in args], capture_output=True, text=True, timeout=300)
    check(proc.returncode == 0, "gltf-transform %s: %s" % (" ".join(map(str, args)), proc.stderr.strip()))
    return proc.stdout


def transform_counts(path):
    """(primitives, triangles, vertices) from `gltf-transform inspect`: each
    mesh's primitives, triangles and vertices times its instances."""
    out = transform("inspect", path, "--format", "csv")
    section = out.split("MESHES", 1)[1].split("\n\n\n", 1)[0]
    lines = [line for line in section.splitlines() if line and not line.startswith(" ") and "," in line]
    primitives = triangles = vertices = 0
    for row in csv.DictReader(io.StringIO("\n".join(lines))):
        instances = int(row["instances"])
        primitives += int(row["meshPrimitives"]) * instances
        triangles += int(row["glPrimitives"]) * instances
        vertices += int(row["vertices"]) * instances
    return primitives, triangles, vertices


def assimp_counts(path):
    """(meshes, faces, vertices) as `assimp info FILE -r` prints them."""
    proc = subprocess.run(["assimp", "info", str(path), "-r"], capture_output=True, text=True, timeout=300)
    counts = {}
    for line in proc.stdout.splitlines():
        for key in ("Meshes:", "Faces:", "Vertices:"):
            words = line.split()
            if line.startswith(key) and key not in counts and len(words) > 1 and words[1].isdigit():
                counts[key] = int(words[1])
    check(len(counts) == 3, "assimp info %s printed no counts: %s" % (path, proc.stderr.strip()))
    return counts.get("Meshes:"), counts.get("Faces:"), counts.get("Vertices:")


def loaded_counts(path):
    model = info(path, full=True)
    if model is None:
        return None
    return model, model["num_meshes"], sum(m["triangles"] for m in model["meshes"]), \
        sum(m["vertices"] for m in model["meshes"])


def same_box(a, b, label, tolerance):
    for corner in ("min", "max"):
        for k in range(3):
            x, y = a["bounds"][corner][k], b["bounds"][corner][k]
            if not check(abs(x - y) <= tolerance * max(1.0, abs(x)),
                         "%s: box %s[%d] is %r, the original's %r" % (label, corner, k, y, x)):
                return


with workdir() as d:
    status, err = run([INPUTS, d])[0], ""
    check(status == 0, "gltf_test_inputs failed")
    scene = os.path.join(d, "scene.3ds")
    demo = os.path.join(SOURCE, "data", "meshes", "test.txt")
    zeros = os.path.join(d, "zeros.txt")
    with open(zeros, "wb") as f:
        f.write(ZEROS)
    originals = {}
    for name, source in (("demo", demo), ("scene", scene), ("zeros", zeros)):
        out = os.path.join(d, name + ".glb")
        status, err = convert(source, out)
        check(status == 0, "ketrel2-convert %s: %s" % (source, err))
        originals[name] = (out, info(out, full=True))

    # glTF Transform's layouts and encodings of our files.
    for name, (ours, original) in originals.items():
        variants = {
            "embedded.glb": ["copy"],
            "separate.gltf": ["copy"],
            "partitioned.gltf": ["partition", "--meshes"],
            "unwelded.glb": ["unweld"],
            "quantized.glb": ["quantize"],
            "sparse.glb": ["sparse"],
        }
        for suffix, command in variants.items():
            label = "%s %s" % (name, suffix)
            folder = os.path.join(d, name + "-" + suffix.split(".")[0])
            os.makedirs(folder)
            target = os.path.join(folder, name + "." + suffix.split(".")[1])
            transform(command[0], ours, target, *command[1:])
            document = gltf_json(target)
            if suffix == "sparse.glb" and name == "zeros":
                check(any("sparse" in a for a in document.get("accessors", [])), "%s: no sparse accessor" % label)
            if suffix == "quantized.glb":
                check("KHR_mesh_quantization" in document.get("extensionsRequired", []),
                      "%s: not quantized" % label)
                check(any(a["componentType"] != 5126 for a in document["accessors"] if a["type"] == "VEC3"),
                      "%s: all VEC3 accessors are still floats" % label)
            if suffix == "separate.gltf" and name != "zeros":  # the others have pictures
                check(len(os.listdir(folder)) > 2, "%s: no buffer and picture files beside it: %r"
                      % (label, os.listdir(folder)))
            primitives, triangles, vertices = transform_counts(target)
            loaded = loaded_counts(target)
            if loaded is None:
                continue
            model, meshes, tris, verts = loaded
            print("%s: %d meshes, %d triangles, %d vertices (glTF Transform: %d, %d, %d)"
                  % (label, meshes, tris, verts, primitives, triangles, vertices))
            check(meshes == primitives, "%s: %d meshes for %d primitives" % (label, meshes, primitives))
            check(tris == triangles, "%s: %d triangles, glTF Transform counts %d" % (label, tris, triangles))
            # A mesh's primitives share its vertices in glTF; each becomes a
            # mesh of its own here, with the vertices it uses.
            single = all(len(m["primitives"]) == 1 for m in document.get("meshes", []))
            if single:
                check(verts == vertices, "%s: %d vertices, glTF Transform counts %d" % (label, verts, vertices))
            else:
                check(vertices <= verts <= 3 * triangles, "%s: %d vertices, glTF Transform counts %d in meshes "
                      "of several primitives" % (label, verts, vertices))
            same_box(original, model, label, 1e-3 if "quantized" in suffix else 1e-5)
            if suffix == "sparse.glb" and name == "zeros":
                # The sparse list's substitutions are where they belong.
                texcoords = sorted(tuple(t) for m in model["meshes"] for t in m["texcoords"])
                wanted = sorted(tuple(t) for m in original["meshes"] for t in m["texcoords"])
                check(texcoords == wanted, "%s: texture coordinates %r, the original's %r" % (label, texcoords, wanted))
            with_pictures = [m for m in model["materials"] if m.get("texture")]
            check(len(with_pictures) == len([m for m in original["materials"] if m.get("texture")]),
                  "%s: %d materials with pictures, the original %d" % (label, len(with_pictures),
                  len([m for m in original["materials"] if m.get("texture")])))

    # assimp's export of our 3DS scene.
    for fmt, ext in (("glb2", ".glb"), ("gltf2", ".gltf")):
        target = os.path.join(d, "assimp-scene" + ext)
        proc = subprocess.run(["assimp", "export", scene, target, "-f" + fmt], capture_output=True, text=True,
                              timeout=300)
        if not check(proc.returncode == 0 and os.path.exists(target), "assimp export %s: %s" % (fmt, proc.stderr)):
            continue
        meshes, faces, vertices = assimp_counts(target)
        loaded = loaded_counts(target)
        if loaded is None:
            continue
        model, ours_meshes, tris, verts = loaded
        print("assimp %s: %d meshes, %d triangles, %d vertices (assimp: %s, %s, %s)"
              % (ext, ours_meshes, tris, verts, meshes, faces, vertices))
        check(ours_meshes == meshes, "assimp %s: %d meshes, assimp counts %s" % (ext, ours_meshes, meshes))
        check(tris == faces, "assimp %s: %d triangles, assimp counts %s" % (ext, tris, faces))
        check(verts == vertices, "assimp %s: %d vertices, assimp counts %s" % (ext, verts, vertices))

    # The viewer draws one of them without a display.
    shot = os.path.join(d, "separate.png")
    target = os.path.join(d, "demo-separate", "demo.gltf")
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    proc = subprocess.run([VIEW, "--screenshot", shot, "--size", "64", target], capture_output=True, text=True,
                          env=env, timeout=120)
    check(proc.returncode == 0 and os.path.exists(shot), "ketrel2-view %s: %d %s" % (target, proc.returncode,
                                                                                   proc.stderr))
finish()
