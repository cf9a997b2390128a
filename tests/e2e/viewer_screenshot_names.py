"""ketrel2-view --screenshot writes the file under the name as given, also
one with a tab, a newline or bytes that are not UTF-8 in it, and prints that
name escaped only in its messages. The picture goes through a temporary file
and a rename like the other writers' output: an existing picture is replaced
whole, and a write that fails (a folder in the picture's place) leaves that
folder and no other file."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from checks import check, finish  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))


def view(work, out):
    proc = subprocess.run([VIEW.encode(), b"--screenshot", out, b"--size", b"64x48", b"yard.3ds"], cwd=work,
                          env=headless_env(), capture_output=True, timeout=120)
    return proc.returncode, proc.stderr


work = tempfile.mkdtemp(prefix="ketrel2-view-names-")
try:
    vf.write(os.path.join(work, "yard.3ds"), vf.scene_3ds())
    names = [b"shot\tA.png", b"shot\nB.png", b"caf\xe9 \xff.png", b"plain.png"]
    for name in names:
        label = repr(name)
        status, err = view(work, name)
        check(status == 0, "%s: exit %d: %r" % (label, status, err))
        path = os.path.join(work.encode(), name)
        if check(os.path.exists(path), "%s: not written under its own name; folder holds %r"
                 % (label, sorted(os.listdir(work.encode())))):
            w, h, _, _ = vf.read_png(path)
            check((w, h) == (64, 48), "%s: picture is %dx%d" % (label, w, h))
    listing = sorted(os.listdir(work.encode()))
    check(listing == sorted(names + [b"yard.3ds"]), "files beside the pictures: %r" % listing)

    # An existing picture (here not even a PNG) is replaced whole.
    with open(os.path.join(work, "plain.png"), "wb") as f:
        f.write(b"not a picture" * 1000)
    status, err = view(work, b"plain.png")
    w, h, _, _ = vf.read_png(os.path.join(work, "plain.png"))
    check(status == 0 and (w, h) == (64, 48), "replacing plain.png: exit %d, %dx%d" % (status, w, h))

    # A folder where the picture should go: the write fails, the message
    # names the file escaped, and nothing else is left in the folder.
    taken = b"taken\tC.png"
    os.mkdir(os.path.join(work.encode(), taken))
    before = sorted(os.listdir(work.encode()))
    status, err = view(work, taken)
    check(status == 1, "a folder in the picture's place: exit %d: %r" % (status, err))
    check(b"Cannot create file taken\\tC.png: Is a directory" in err, "the failure's message: %r" % err)
    check(b"\t" not in err, "a raw tab in the message: %r" % err)
    check(sorted(os.listdir(work.encode())) == before,
          "files left by the failed write: %r" % sorted(set(os.listdir(work.encode())) - set(before)))
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
