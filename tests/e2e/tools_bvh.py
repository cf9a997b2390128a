"""ketrel2-info on a BVH file: the bones with their names, parents,
channel layouts, offsets and matrices, and the key frames with --full."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import INFO, check, f32, finish, info, run, workdir  # noqa: E402

BVH = b"""\
HIERARCHY
ROOT Hips
{
\tOFFSET 0.0 1.0 0.0
\tCHANNELS 6 Xposition Yposition Zposition Xrotation Zrotation Yrotation
\tJOINT LeftUpLeg
\t{
\t\tOFFSET 1 0 0
\t\tCHANNELS 3 Zrotation Xrotation Yrotation
\t\tEnd Site
\t\t{
\t\t\tOFFSET 0 -1 0
\t\t}
\t}
}
MOTION
Frames: 2
Frame Time: 0.033333
0.5 1 0 10 20 30 1 2 3
0 2 0 90 0 0 4 5 6
"""

IDENTITY_AT = lambda x, y, z: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]  # noqa: E731


def close(a, b):
    return all(abs(p - q) <= 1e-6 * max(1, abs(q)) for p, q in zip(a, b))


with workdir() as d:
    bvh = os.path.join(d, "walk.BVH")
    with open(bvh, "wb") as f:
        f.write(BVH)
    s = info(bvh, full=True)
    if s:
        check(s["kind"] == "skeleton" and s["file"] == bvh, f"kind/file: {s['kind']} {s['file']}")
        check(s["num_frames"] == 2 and s["current_frame"] == 0 and s["num_bones"] == 2, f"counts {s}")
        hips, leg = s["bones"]
        check(hips["name"] == "Hips" and hips["parent"] == "" and leg["name"] == "LeftUpLeg"
              and leg["parent"] == "Hips", f"names {hips['name']} {leg['name']} {leg['parent']}")
        check(hips["channel_layout"] == 66 and leg["channel_layout"] == 8, "channel layouts")
        check(hips["translation"] == [0, 1, 0] and leg["translation"] == [1, 0, 0] and leg["rotation"] == [0, 0, 0],
              "offsets")
        check(hips["matrix"] == IDENTITY_AT(0, 1, 0) and leg["matrix"] == IDENTITY_AT(1, 1, 0),
              f"matrices {hips['matrix']} {leg['matrix']}")
        check(hips["translate_keys"] == 2 and hips["rotate_keys"] == 2 and leg["rotate_keys"] == 2, "key counts")
        frame, value, source = hips["translate_key_values"][0]
        check(frame == 1 and source == [0.5, 1, 0] and value == [0.5, 1, 0], f"Hips translate key 1 {frame} {source}")
        frame, value, source = hips["rotate_key_values"][0]
        check(frame == 1 and source == [10, 30, 20], f"Hips rotate key 1 source {source}")
        check(close(value, [f32(math.radians(x)) for x in source]), f"Hips rotate key 1 value {value}")
        frame, value, source = leg["rotate_key_values"][1]
        check(frame == 2 and source == [5, 6, 4], f"leg rotate key 2 {frame} {source}")
        check(leg["translate_key_values"][0] == [0, [0, 0, 0], [0, 0, 0]], "leg has translate values")
    check(info(bvh, full=True, skeleton=True) == s, "--skeleton changes how a .bvh file is read")
    short = info(bvh)
    check(short and "rotate_key_values" not in short["bones"][0] and short["bones"][0]["rotate_keys"] == 2,
          "key values without --full")

    # A malformed file: the loader's text, nothing on standard output.
    bad = os.path.join(d, "bad.bvh")
    with open(bad, "wb") as f:
        f.write(BVH.replace(b"CHANNELS 3", b"CHANNELS three"))
    status, out, err = run([os.path.abspath(INFO), bad])
    check(status == 1 and out == b"" and "'three' is not a valid integer value" in err, f"bad.bvh: {status} {err!r}")


finish()
