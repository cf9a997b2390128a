"""ketrel2-view --screenshot --frame on files written here, headless: a BVH
file alone shows its skeleton, and frames 1 and 3 of it give different
pictures (the rest pose a third one); a text model whose one bone turns
gives different pictures at frames 1 and 10, while its frame 1 (the key of
no turn) is the rest pose's picture; a frame between two keys differs from
both. --frame on a model without keys says so; a --frame that is no
number is a usage error."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import animation_files as af  # noqa: E402
from checks import check, finish  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
BACKGROUND = (41, 46, 56)



def view(*args):
    proc = subprocess.run([VIEW] + list(args), env=headless_env(), capture_output=True, text=True, timeout=120)
    return proc.returncode, proc.stderr


def shot(label, path, out, *extra):
    status, err = view("--screenshot", out, "--size", "240x180", *extra, path)
    if not check(status == 0, "%s: exit %d: %s" % (label, status, err.strip())):
        return None
    check(err == "", "%s: unexpected messages: %r" % (label, err))
    w, h, channels, pixels = vf.read_png(out)
    share = vf.share_differing(pixels, channels, BACKGROUND)
    print("%s: %.1f%% of the pixels differ from the background" % (label, 100 * share))
    check(share > 0.002, "%s: the picture is empty" % label)
    return [pixels[i:i + 3] for i in range(0, len(pixels), channels)]


def changed(a, b):
    """The share of pixels that differ by more than 24 in some channel."""
    if a is None or b is None:
        return None
    count = sum(1 for p, q in zip(a, b) if max(abs(p[k] - q[k]) for k in range(3)) > 24)
    return count / float(len(a))


def expect_change(label, a, b, least):
    share = changed(a, b)
    if share is None:
        return
    print("%s: %.2f%% of the pixels changed" % (label, 100 * share))
    check(share >= least, "%s: only %.2f%% of the pixels changed" % (label, 100 * share))


work = tempfile.mkdtemp(prefix="ketrel2-playback-e2e-")
try:
    bvh = os.path.join(work, "walk.bvh")
    vf.write(bvh, af.walking_bvh())
    first = shot("BVH frame 1", bvh, os.path.join(work, "walk1.png"), "--frame", "1")
    last = shot("BVH frame 3", bvh, os.path.join(work, "walk3.png"), "--frame", "3")
    rest = shot("BVH rest pose", bvh, os.path.join(work, "walk-rest.png"))
    again = shot("BVH frame 1 again", bvh, os.path.join(work, "walk1b.png"), "--frame=1")
    expect_change("BVH frames 1 and 3", first, last, 0.002)
    expect_change("BVH rest pose and frame 3", rest, last, 0.002)
    same = changed(first, again)
    check(same == 0.0, "the same frame twice gives different pictures (%r)" % same)

    model = os.path.join(work, "crate", "turning.txt")
    vf.write(model, af.turning_text_model())
    start = shot("text model frame 1", model, os.path.join(work, "crate1.png"), "--frame", "1")
    turned = shot("text model frame 10", model, os.path.join(work, "crate10.png"), "--frame", "10")
    halfway = shot("text model frame 5.5", model, os.path.join(work, "crate5.png"), "--frame", "5.5")
    at_rest = shot("text model at rest", model, os.path.join(work, "crate-rest.png"))
    expect_change("text model frames 1 and 10", start, turned, 0.01)
    expect_change("text model frames 5.5 and 1", halfway, start, 0.005)
    expect_change("text model frames 5.5 and 10", halfway, turned, 0.005)
    # Frame 1's key turns nothing: the rest pose (up to a pixel's rounding).
    share = changed(start, at_rest)
    check(share is not None and share < 0.001, "frame 1 of the text model is not its rest pose (%r)" % share)

    # A model without key frames: the note, and the picture all the same.
    data = os.path.join(SOURCE, "data")
    status, err = view("--screenshot", os.path.join(work, "demo.png"), "--size", "64", "--frame", "3",
                       "--textures", os.path.join(data, "textures"), os.path.join(data, "meshes", "test.txt"))
    check(status == 0 and "has no key frames" in err, "--frame on the demo model: exit %d, %r" % (status, err))
    status, err = view("--screenshot", os.path.join(work, "bad.png"), "--frame", "first", bvh)
    check(status == 2 and "--frame" in err and "usage:" in err, "--frame first: exit %d, %r" % (status, err))
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
