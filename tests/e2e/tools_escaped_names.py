"""Names from files and from the command line reach standard error escaped:
a 3DS mesh name holding an ESC sequence and a newline neither rewrites the
terminal nor forges a "ketrel2-convert: warning:" line, in the warnings of
ketrel2-convert and in the load errors of ketrel2-info and ketrel2-view;
the JSON keeps the name as it is."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, INFO, check, finish, run, workdir  # noqa: E402

info = os.path.abspath(INFO)
convert = os.path.abspath(CONVERT)
view = os.path.join(os.path.dirname(convert), "ketrel2-view")

EVIL = b"evil\x1b[31m\nketrel2-convert: warning: forged\x9b\xc2\x9b"
ESCAPED = "evil\\x1B[31m\\nketrel2-convert: warning: forged\\x9B\\xC2\\x9B"


def chunk(cid, payload=b"", *children):
    body = payload + b"".join(children)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def model_3ds(name, faces):
    vertices = struct.pack("<H", 3) + struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    face_list = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 0) for f in faces)
    mesh = chunk(0x4100, b"", chunk(0x4110, vertices), chunk(0x4120, face_list))
    editor = chunk(0x3D3D, b"", chunk(0x4000, name + b"\0", mesh))
    keyframer = chunk(0xB000, b"", chunk(0xB002, b"", chunk(0xB013, struct.pack("<3f", 1, 0, 0))))
    return chunk(0x4D4D, b"", editor, keyframer)


def only_plain_bytes(text):
    """No control character (C0, DEL, C1) except the line ends between messages."""
    return all(c == "\n" or (" " <= c and c != "\x7f" and not "\x80" <= c <= "\x9f") for c in text)


with workdir() as d:
    with open(os.path.join(d, "evil.3ds"), "wb") as f:
        f.write(model_3ds(EVIL, [(0, 1, 2)]))
    with open(os.path.join(d, "broken.3ds"), "wb") as f:
        f.write(model_3ds(EVIL, [(0, 1, 7)]))  # vertex 7 of 3: a load error that names the mesh

    # Convert: the pivot warning names the mesh; the name is escaped and
    # every line on standard error is one real warning.
    status, out, err = run([convert, "evil.3ds", "out.bin"], cwd=d)
    check(status == 0, f"convert evil.3ds: {status} {err!r}")
    check(only_plain_bytes(err), f"raw control characters on standard error: {err!r}")
    check(ESCAPED in err, f"the mesh name is not escaped in the warnings: {err!r}")
    lines = err.splitlines()
    check(all(line.startswith("ketrel2-convert: warning: ") for line in lines), f"odd lines: {lines}")
    check(sum("forged" in line for line in lines) == sum(ESCAPED in line for line in lines),
          f"a forged line: {lines}")

    # The JSON keeps the name itself.
    status, out, err = run([info, "evil.3ds"], cwd=d)
    check(status == 0 and json.loads(out)["meshes"][0]["name"].encode("latin-1") == EVIL,
          f"info evil.3ds: {status} {out[:200]!r} {err!r}")

    # A load error that quotes the name: one line, escaped.
    # (The viewer ends before it opens any window.)
    for tool in (info, convert, view):
        args = [tool, "broken.3ds"] + (["out2.bin"] if tool == convert else [])
        status, out, err = run(args, cwd=d)
        label = os.path.basename(tool)
        check(status == 1, f"{label} broken.3ds: status {status}")
        check(only_plain_bytes(err) and len(err.splitlines()) == 1, f"{label}: error not one plain line: {err!r}")
        check(ESCAPED in err, f"{label}: the name is not escaped in the error: {err!r}")

    # File names from the command line are escaped too.
    # A file that is no model, under a name with control characters: the
    # refusal names it escaped.
    with open(os.path.join(os.fsencode(d), b"two\nlines\x1b.obj"), "wb") as f:
        f.write(b"no model here\n")
    status, out, err = run([info, b"two\nlines\x1b.obj"], cwd=d)
    check(status == 1 and err == "ketrel2-info: two\\nlines\\x1B.obj is not a model or skeleton file\n",
          f"odd file name: {status} {err!r}")
    status, out, err = run([convert, b"missing\r.txt", "out3.bin"], cwd=d)
    check(status == 1 and "ketrel2-convert: missing\\r.txt: Cannot open file missing\\r.txt" in err
          and only_plain_bytes(err), f"convert odd name: {status} {err!r}")
    status, out, err = run([view, b"two\nlines\x1b.obj"], cwd=d)
    check(status == 1 and err.startswith("ketrel2-view: two\\nlines\\x1B.obj is not a model") and only_plain_bytes(err)
          and len(err.splitlines()) == 1, f"view odd name: {status} {err!r}")

finish()
