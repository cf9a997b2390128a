"""The installed thumbnailer: `cmake --install` into a temporary prefix puts
share/thumbnailers/ketrel2.thumbnailer (running the installed ketrel2-view
by its full path) and share/mime/packages/ketrel2.xml there. A MIME database
built from shared-mime-info's types and ours (update-mime-database) types
the test files as the entry expects (gio, as GNOME's file manager does), and
the entry's command line, with %o, %s and %i filled in as a file manager
fills them, writes an N x N thumbnail of a 3DS scene (also one without an
extension, which the desktop types by its content and the viewer reads by
it) and of a binary model, with no display."""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from checks import check, finish  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.path.abspath(os.environ.get("KETREL_BUILD_DIR", "build/dev"))
SOURCE = os.path.abspath(os.environ.get("KETREL_SOURCE_DIR", "."))
BACKGROUND = (41, 46, 56)
SYSTEM_MIME = "/usr/share/mime/packages/freedesktop.org.xml"



def need(program):
    if shutil.which(program) is None:
        print("FAIL: %s is not installed (tools/deps.sh test)" % program, file=sys.stderr)
        sys.exit(1)


for program in ("update-mime-database", "gio"):
    need(program)
if not os.path.exists(SYSTEM_MIME):
    print("FAIL: shared-mime-info's types are not installed (tools/deps.sh test)", file=sys.stderr)
    sys.exit(1)

work = tempfile.mkdtemp(prefix="ketrel2-thumbnailer-")
try:
    prefix = os.path.join(work, "prefix")
    result = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
    if result.returncode != 0:
        print("FAIL: cmake --install: " + result.stdout + result.stderr, file=sys.stderr)
        sys.exit(1)
    viewer = os.path.join(prefix, "bin", "ketrel2-view")
    check(os.access(viewer, os.X_OK), "ketrel2-view is not installed into bin/")

    entry_path = os.path.join(prefix, "share", "thumbnailers", "ketrel2.thumbnailer")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    check(entry.read(entry_path) == [entry_path], "no thumbnailer entry at " + entry_path)
    section = entry["Thumbnailer Entry"] if entry.has_section("Thumbnailer Entry") else {}
    check(section.get("TryExec") == viewer, "TryExec %r, not the installed viewer" % section.get("TryExec"))
    command = section.get("Exec", "").split()
    check(command == [viewer, "--screenshot", "%o", "--size", "%s", "%i"], "Exec line %r" % command)
    mime_types = [t for t in section.get("MimeType", "").split(";") if t]
    check("image/x-3ds" in mime_types, "3DS files (image/x-3ds) are not in the entry: %r" % mime_types)

    # Every type the entry names is defined by shared-mime-info or by our
    # file, and our file is a valid MIME description.
    ours_path = os.path.join(prefix, "share", "mime", "packages", "ketrel2.xml")
    ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
    ours = {node.get("type") for node in ET.parse(ours_path).getroot().findall("m:mime-type", ns)}
    system = {node.get("type") for node in ET.parse(SYSTEM_MIME).getroot().findall("m:mime-type", ns)}
    for mime in mime_types:
        check(mime in ours or mime in system, "the entry names %s, which nothing defines" % mime)
    check(not (ours & system), "our MIME file redefines shared-mime-info's %r" % (ours & system))

    # A MIME database of shared-mime-info's types and ours, and the types
    # it gives the test files.
    share = os.path.join(work, "share")
    os.makedirs(os.path.join(share, "mime", "packages"))
    shutil.copy(SYSTEM_MIME, os.path.join(share, "mime", "packages"))
    shutil.copy(ours_path, os.path.join(share, "mime", "packages"))
    result = subprocess.run(["update-mime-database", os.path.join(share, "mime")], capture_output=True, text=True)
    check(result.returncode == 0, "update-mime-database: %s" % result.stderr)

    files = os.path.join(work, "files")
    scene = os.path.join(files, "yard.3ds")
    vf.write(scene, vf.scene_3ds())
    bare_scene = os.path.join(files, "yard")  # no extension: typed by the 3DS main chunk
    vf.write(bare_scene, vf.scene_3ds())
    binary = os.path.join(files, "demo.bin")
    result = subprocess.run([os.path.join(prefix, "bin", "ketrel2-convert"),
                             os.path.join(SOURCE, "data", "meshes", "test.txt"), binary], capture_output=True, text=True)
    check(result.returncode == 0, "ketrel2-convert: %s" % result.stderr)
    glb = os.path.join(files, "demo.glb")
    gltf = os.path.join(files, "demo.gltf")
    for out in (glb, gltf):
        result = subprocess.run([os.path.join(prefix, "bin", "ketrel2-convert"),
                                 os.path.join(SOURCE, "data", "meshes", "test.txt"), out], capture_output=True, text=True)
        check(result.returncode == 0, "ketrel2-convert: %s" % result.stderr)
    motion = os.path.join(files, "walk.bvh")
    vf.write(motion, "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
                     "  End Site\n  {\n    OFFSET 0 1 0\n  }\n}\nMOTION\nFrames: 1\nFrame Time: 0.033\n0 0 0\n")
    text_model = os.path.join(files, "cube.model")  # a text model under another name: typed by content
    vf.write(text_model, vf.textured_text_model(""))
    plain = os.path.join(files, "notes.txt")
    vf.write(plain, "Just some notes.\n")
    env = dict(os.environ, XDG_DATA_HOME=share, XDG_DATA_DIRS=share)
    expected = {scene: "image/x-3ds", bare_scene: "image/x-3ds", binary: "application/x-ketrel2-binary-model",
                motion: "application/x-bvh", text_model: "application/x-ketrel2-model", plain: "text/plain",
                glb: "model/gltf-binary", gltf: "model/gltf+json"}
    for path, wanted in expected.items():
        result = subprocess.run(["gio", "info", "-a", "standard::content-type", path], capture_output=True,
                                text=True, env=env)
        typed = [line.split(": ", 1)[1].strip() for line in result.stdout.splitlines() if "content-type" in line]
        print("%s: %r" % (os.path.basename(path), typed))
        check(typed == [wanted], "%s typed %r, expected %s" % (os.path.basename(path), typed, wanted))
        if wanted != "text/plain":
            check(wanted in mime_types, "the entry does not take %s" % wanted)
    check("text/plain" not in mime_types, "the entry would run on every text file")

    # The entry's command as a file manager runs it, with no display.
    for model, size in ((scene, 128), (bare_scene, 80), (binary, 96), (glb, 64), (gltf, 64)):
        out = os.path.join(work, os.path.basename(model) + ".png")
        args = [{"%o": out, "%s": str(size), "%i": model}.get(word, word) for word in command]
        result = subprocess.run(args, capture_output=True, text=True, env=headless_env(), timeout=120)
        if not check(result.returncode == 0, "thumbnail of %s: exit %d: %s" % (model, result.returncode, result.stderr)):
            continue
        width, height, channels, pixels = vf.read_png(out)
        share_differing = vf.share_differing(pixels, channels, BACKGROUND)
        print("thumbnail of %s: %dx%d, %.1f%% not background" % (os.path.basename(model), width, height,
                                                                 100 * share_differing))
        check((width, height) == (size, size), "thumbnail is %dx%d, asked %d" % (width, height, size))
        check(share_differing >= 0.05, "thumbnail of %s is (nearly) empty" % model)
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
