"""Skeletons of text models through ketrel2-info: the bone section read with
--skeleton, the same file read as a model (its skeleton and the bone-bound
vertices), and what ketrel2-convert makes of a model with bones."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import INFO, check, compare_roundtrip, convert, finish, info, run, workdir  # noqa: E402

TEXT = b"""\
Meshes: 1
"Arm" 0 -1
3
0 1 0 0 0 0 0
0 2 1 0 0 0 1
0 5 5 5 0 0 -1
3
0 0 1
0 0 1
0 0 1
1
0 0 1 2 0 1 2
Materials: 0
Frames: 10
Frame: 3
Bones: 2
"Shoulder"
""
0 1 0 0 0 0 0
1
0 1 0 0
0
"Elbow"
"shoulder"
0 1 0 0 0 0 0
0
2
2.5 0 0 0.5
3.5 0 0 1
the end
"""

IDENTITY_AT = lambda x, y, z: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]  # noqa: E731


with workdir() as d:
    txt = os.path.join(d, "arm.txt")
    with open(txt, "wb") as f:
        f.write(TEXT)

    # --skeleton reads the bone section of the text model.
    s = info(txt, full=True, skeleton=True)
    if s:
        check(s["kind"] == "skeleton" and s["num_frames"] == 10 and s["current_frame"] == 3, f"text skeleton {s}")
        shoulder, elbow = s["bones"]
        check(shoulder["name"] == "Shoulder" and elbow["parent"] == "shoulder", "text bone names")
        check(shoulder["channel_layout"] == 0 and elbow["matrix"] == IDENTITY_AT(2, 0, 0), f"Elbow {elbow}")
        check(shoulder["translate_key_values"] == [[0, [1, 0, 0], [0, 0, 0]]] and shoulder["rotate_keys"] == 0,
              "Shoulder keys")
        check([k[0] for k in elbow["rotate_key_values"]] == [2, 4], "frames are rounded halves to even")
        check(elbow["rotate_key_values"][1][1] == [0, 0, 1], "Elbow rotate key")

    # As a model: one skeleton, and the bound vertices in bone space.
    m = info(txt, full=True)
    if m:
        check(len(m["skeletons"]) == 1 and m["skeletons"][0]["bones"] == s["bones"], "model's skeleton")
        arm = m["meshes"][0]
        check(arm["vertex_bones"] == [0, 1, -1], f"vertex bones {arm['vertex_bones']}")
        check(arm["positions"] == [[0, 0, 0], [0, 1, 0], [5, 5, 5]], f"bound positions {arm['positions']}")

        out = os.path.join(d, "arm.bin")
        status, warnings = convert(txt, out)
        check(status == 0, f"convert: {status} {warnings}")
        check("skeletons are not stored" in warnings and "bound to bones" in warnings
              and "where the rest pose draws them" in warnings, f"warnings: {warnings}")
        b = info(out, full=True)
        if b:
            # The format has no skeleton: the bound vertices are written
            # where the rest pose draws them, without a bone, so the box is
            # the text model's box.
            bm = b["meshes"][0]
            check(bm["positions"] == [[1, 0, 0], [2, 1, 0], [5, 5, 5]], f"bin positions {bm['positions']}")
            check(bm["vertex_bones"] == [-1, -1, -1], f"bin vertex bones {bm['vertex_bones']}")
            check(bm["bounds"] == arm["bounds"] == {"min": [1, 0, 0], "max": [5, 5, 5]}, f"bin box {bm}")
            arm["positions"] = bm["positions"]
            arm["vertex_bones"] = bm["vertex_bones"]
            compare_roundtrip(m, b, "text with bones -> bin")

    # --skeleton on a model file is an error: a 3DS model has no skeleton.
    none = os.path.join(d, "none.3ds")
    with open(none, "wb") as f:
        f.write(b"MM\x0c\x00\x00\x00==\x06\x00\x00\x00")  # a main chunk holding an empty editor block
    status, out, err = run([os.path.abspath(INFO), "--skeleton", none])
    check(status == 1 and out == b"" and err == f"ketrel2-info: {none} holds a 3DS model, not a skeleton\n",
          f"--skeleton on .3ds: {status} {err!r}")

finish()
