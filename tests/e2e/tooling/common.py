"""Shared helpers of the end-to-end tests of ketrel2-info and ketrel2-convert:
running the real binaries, reading their JSON and comparing loaded models."""
import json
import os
import struct
import subprocess
import sys
import tempfile

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/test")
INFO = os.path.join(BUILD, "ketrel2-info")
CONVERT = os.path.join(BUILD, "ketrel2-convert")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "lib"))
from checks import check, fail, finish  # noqa: E402,F401  (the tests import them from here)


def run(args, cwd=None):
    """Runs a tool; returns (status, stdout bytes, stderr text)."""
    proc = subprocess.run(args, cwd=cwd, capture_output=True, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr.decode("latin-1")


def info(*files, full=False, skeleton=False, cwd=None):
    """ketrel2-info on files that must load; returns the parsed JSON."""
    args = [os.path.abspath(INFO)]
    if full:
        args.append("--full")
    if skeleton:
        args.append("--skeleton")
    status, out, err = run(args + list(files), cwd=cwd)
    if not check(status == 0, f"ketrel2-info {' '.join(map(str, files))} exited {status}: {err.strip()}"):
        return None
    return json.loads(out)


def convert(source, target, cwd=None, options=()):
    """ketrel2-convert with `options`; returns (status, warnings text)."""
    status, out, err = run([os.path.abspath(CONVERT)] + list(options) + [source, target], cwd=cwd)
    check(out == b"", f"ketrel2-convert printed on standard output: {out!r}")
    return status, err


def f32(x):
    """x rounded to a 32-bit float, as the library stores it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def workdir():
    return tempfile.TemporaryDirectory(prefix="ketrel-tools-")


MESH_CARRIED = ("name", "vertices", "triangles", "bounds", "positions", "texcoords", "indices",
                "face_materials", "vertex_bones")
MATERIAL_CARRIED = ("name", "ambient", "diffuse", "specular", "alpha", "bump_strength", "texture", "bump_map")


def corner_normals(mesh):
    """The normal that each triangle corner uses (None for an index past the list)."""
    vectors = mesh["normal_vectors"]
    return [vectors[n] if n < len(vectors) else None for n in mesh["normal_indices"]]


def compare_roundtrip(source, result, label):
    """Checks that `result` (ketrel2-info --full of the converted file) holds
    what the binary format carries of `source` (the same of the input)."""
    for key in ("num_meshes", "num_materials", "bounds", "draw_order"):
        check(source[key] == result[key], f"{label}: {key} {source[key]} became {result[key]}")
    check(result["skeletons"] == [], f"{label}: the binary model has skeletons")
    check(result["scale"] == 0, f"{label}: the binary model has a scale")
    check(len(source["meshes"]) >= len(result["meshes"]), f"{label}: more meshes than the source")
    for i, (a, b) in enumerate(zip(source["meshes"], result["meshes"])):
        where = f"{label}: mesh {i} {a['name']!r}"
        for key in MESH_CARRIED:
            check(a[key] == b[key], f"{where}: {key} {a[key]} became {b[key]}")
        check(b["pivot"] == [0, 0, 0] and b["group_material_names"] == [], f"{where}: pivot or group names read")
        check(b["normals"] == b["vertices"], f"{where}: {b['normals']} normals for {b['vertices']} vertices")
        check(corner_normals(a) == corner_normals(b), f"{where}: the corners' normals differ")
        if a["normals"] == a["vertices"]:
            check(a["normal_vectors"] == b["normal_vectors"], f"{where}: normal vectors differ")
            check(a["normal_indices"] == b["normal_indices"], f"{where}: normal indices differ")
    for i, (a, b) in enumerate(zip(source["materials"], result["materials"])):
        where = f"{label}: material {i} {a['name']!r}"
        for key in MATERIAL_CARRIED:
            check(a[key] == b[key], f"{where}: {key} {a[key]!r} became {b[key]!r}")
        check(b["opacity_map"] is None and not b["two_sided"], f"{where}: opacity map or two-sided read")
        check(not (b["has_ambient"] or b["has_diffuse"] or b["has_specular"]), f"{where}: colour flags read")
