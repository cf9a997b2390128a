"""ketrel2-info, ketrel2-convert and ketrel2-view agree on what a file is and
on their exit status. Each file is read by its content (3DS, binary, text,
BVH) whatever its name; a known extension that disagrees is a warning; a
file that is empty, cut short in its model data or no model or skeleton at
all is refused with status 1 and a message that says so; a whole file that
holds nothing to draw loads and says that too. Exit status: 0 a file was
read, 1 a file could not be read or written, 2 the command line is wrong."""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "tooling"))
sys.path.insert(0, os.path.join(HERE, "lib"))
from common import CONVERT, INFO, check, finish, workdir  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

info = os.path.abspath(INFO)
convert = os.path.abspath(CONVERT)
view = os.path.join(os.path.dirname(convert), "ketrel2-view")


def chunk(cid, payload=b"", *children):
    body = payload + b"".join(children)
    return struct.pack("<HI", cid, 6 + len(body)) + body


SCENE = vf.scene_3ds()
# A whole 3DS file with one material and no object.
MATERIALS_ONLY = chunk(0x4D4D, b"", chunk(0x3D3D, b"", chunk(0xAFFF, b"", chunk(0xA000, b"Red\0"))))
HIERARCHY = (b"HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
             b"  JOINT Chest\n  {\n    OFFSET 0 1 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
             b"    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n}\n")
WALK = HIERARCHY + b"MOTION\nFrames: 3\nFrame Time: 0.033\n0 0 0 0 0 0\n10 0 0 5 0 0\n20 0 0 10 0 0\n"
WALK_CUT = HIERARCHY + b"MOTION\nFrames: 3\nFrame Time: 0.033\n0 0 0 0 0 0\n"


def run(args, env=None):
    proc = subprocess.run(args, capture_output=True, timeout=120, env=env)
    return proc.returncode, proc.stderr.decode("latin-1")


with workdir() as d:
    def path(name):
        return os.path.join(d, name)

    # (file name, bytes, status, the start of a line each program prints on
    # standard error, with FILE for the path, or None for no warning)
    cases = [
        ("scene.3ds", SCENE, 0, None),
        ("scene.txt", SCENE, 0, "warning: FILE is named .txt but holds a 3DS model; read as 3DS"),
        ("scene.bin", SCENE, 0, "warning: FILE is named .bin but holds a 3DS model; read as 3DS"),
        ("scene", SCENE, 0, None),
        ("walk.3ds", WALK, 0, "warning: FILE is named .3ds but holds a BVH motion capture; read as BVH"),
        ("materials.3ds", MATERIALS_ONLY, 0, "warning: FILE holds no meshes"),
        ("walk-cut.bvh", WALK_CUT, 0, "warning: FILE: BVH line 19: the file ends after 1 of 3 frames"),
        ("empty.3ds", b"", 1, "FILE is empty"),
        ("notes.txt", b"Shopping: bread, milk.\n", 1, "FILE is not a model or skeleton file"),
        ("zeros.bin", bytes(70000), 1, "FILE is not a model or skeleton file"),
        ("cut.3ds", SCENE[:len(SCENE) // 2], 1, "FILE: 3DS file is cut short: chunk 0x"),
        ("cut-hierarchy.bvh", HIERARCHY[:60], 1, "FILE: BVH line 5: "),  # inside a CHANNELS line
        ("cut-after-hierarchy-line.bvh", HIERARCHY[:37], 1,
         "FILE: BVH line 4: the file ends inside the hierarchy: 1 block is still open"),
    ]
    for name, data, status, line in cases:
        vf.write(path(name), data)
        file = path(name)
        runs = {
            "ketrel2-info": run([info, file]),
            "ketrel2-convert": run([convert, file, path(name + ".glb")]),
            "ketrel2-view": run([view, "--screenshot", path(name + ".png"), "--size", "64", file], env=headless_env()),
        }
        for program, (got, err) in runs.items():
            label = "%s %s" % (program, name)
            check(got == status, "%s: exit %d, expected %d: %r" % (label, got, status, err))
            if line is not None:
                wanted = "%s: %s" % (program, line.replace("FILE", file))
                check(any(said.startswith(wanted) for said in err.splitlines()),
                      "%s: no %r on standard error: %r" % (label, wanted, err))
            else:
                check(" is named " not in err and "holds no" not in err, "%s: unexpected notes: %r" % (label, err))
        check(os.path.exists(path(name + ".glb")) == (status == 0), "%s: the glTF output is %s" %
              (name, "missing" if status == 0 else "written after an error"))
        check(os.path.exists(path(name + ".png")) == (status == 0), "%s: the screenshot is %s" %
              (name, "missing" if status == 0 else "written after an error"))

    # A device of zeros is refused from its first bytes, by every program.
    for args in ([info, "/dev/zero"], [convert, "/dev/zero", path("zero.glb")],
                 [view, "--screenshot", path("zero.png"), "/dev/zero"]):
        got, err = run(args, env=headless_env())
        check(got == 1 and err.endswith(": /dev/zero is not a model or skeleton file\n"),
              "%s /dev/zero: exit %d, %r" % (os.path.basename(args[0]), got, err))

    # The command line is wrong: 2, whatever the file.
    for args in ([info], [info, "--bogus", path("scene.3ds")], [convert, path("scene.3ds")],
                 [convert, path("scene.3ds"), path("out.obj")], [view], [view, "--bogus", path("scene.3ds")]):
        got, err = run(args, env=headless_env())
        check(got == 2 and "usage:" in err, "%s: exit %d, %r" % (" ".join(os.path.basename(a) for a in args), got, err))

finish()
