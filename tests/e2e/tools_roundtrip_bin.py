"""A binary model written here field by field: ketrel2-info shows it as
stored (v not flipped, -1 materials as 65535, non-finite floats as null),
and ketrel2-convert writes the same bytes back."""
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import INFO, check, convert, finish, run, workdir  # noqa: E402


def i32(*values):
    return struct.pack(f"<{len(values)}i", *values)


def f32s(*values):
    return struct.pack(f"<{len(values)}f", *values)


def string(text):
    return i32(len(text)) + text


quad = (string(b"Quad") + i32(0) + i32(4)
        + f32s(0, 0, 0, 0.25, 0.25) + i32(-1)
        + f32s(1, 0, 0, math.nan, 0.5) + i32(3)
        + f32s(1, 1, 0, 1, 1) + i32(-1)
        + f32s(0, 1, 0, 0, 1) + i32(-1)
        + i32(4) + f32s(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1)
        + i32(6) + i32(0, 0, 1, 1, 2, 2, 0, 0, 2, 2, 3, 3)
        + i32(0, -1))
mat = (string(b"Mat") + f32s(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.75, 0.7, 0.8, 0.9)
       + string(b"t.tga") + i32(0) + f32s(0.01))
data = b"qmb" + i32(1) + quad + i32(1) + mat

with workdir() as d:
    src = os.path.join(d, "quad.bin")
    with open(src, "wb") as f:
        f.write(data)
    status, raw, err = run([os.path.abspath(INFO), "--full", src])
    check(status == 0, f"info: {status} {err!r}")
    for token in (b"nan", b"NaN", b"inf", b"Infinity"):
        check(token not in raw, f"{token!r} in the JSON")
    m = json.loads(raw)
    q = m["meshes"][0]
    check(q["texcoords"][0] == [0.25, 0.25] and q["texcoords"][1] == [None, 0.5], f"texcoords {q['texcoords']}")
    check(q["face_materials"] == [0, 65535] and q["vertex_bones"] == [-1, 3, -1, -1], f"Quad {q}")
    check(q["normal_vectors"][3] == [0, 0, -1] and q["normal_indices"] == [0, 1, 2, 0, 2, 3], "normals")
    t = m["materials"][0]
    check(t["ambient"] == [0.1, 0.2, 0.3] and t["specular"] == [0.7, 0.8, 0.9] and t["alpha"] == 0.75,
          f"Mat colours {t}")
    check(t["texture"] == "t.tga" and t["bump_map"] is None and t["bump_strength"] == 0.01, f"Mat maps {t}")

    # A file the format writes canonically converts to itself.
    out = os.path.join(d, "copy.bin")
    status, warnings = convert(src, out)
    check(status == 0 and warnings == "", f"convert: {status} {warnings!r}")
    with open(out, "rb") as f:
        check(f.read() == data, "the converted file differs from the original")

finish()
