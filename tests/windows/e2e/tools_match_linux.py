"""ketrel2-info and ketrel2-convert of the Windows build, under Wine, against
the Linux build on the same files: ketrel2-info's JSON, standard error and
exit code are byte for byte the same (also for files that fail to load); ketrel2-convert writes the
same .bin bytes with the same messages and exit codes; its .glb holds the
same geometry, skin and animation bytes, and JSON that differs at most in
the pictures' byte lengths and the offsets behind them, the pictures equal
once decoded. A failed write leaves no file behind, and an existing target
is replaced whole.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import wine  # noqa: E402
from wine import check, fail, finish  # noqa: E402

sys.path.insert(0, os.path.join(wine.SOURCE, "tests", "e2e", "lib"))
from viewer_files import read_png  # noqa: E402


def glb_parts(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    check(magic == b"glTF" and version == 2 and length == len(data), "%s is not a glTF 2.0 binary" % path)
    json_length, json_kind = struct.unpack_from("<I4s", data, 12)
    document = json.loads(data[20:20 + json_length])
    binary = b""
    at = 20 + json_length
    if at < len(data):
        bin_length, bin_kind = struct.unpack_from("<I4s", data, at)
        binary = data[at + 8:at + 8 + bin_length]
    return document, binary


def view_bytes(document, binary, index):
    view = document["bufferViews"][index]
    start = view.get("byteOffset", 0)
    return binary[start:start + view["byteLength"]]


def decoded_png(data, folder, name):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return read_png(path)


def compare_glb(linux_path, windows_path, folder):
    a, a_bin = glb_parts(linux_path)
    b, b_bin = glb_parts(windows_path)
    picture_views = {image["bufferView"] for image in a.get("images", []) if "bufferView" in image}
    check(picture_views == {image["bufferView"] for image in b.get("images", []) if "bufferView" in image},
          "the pictures lie in different buffer views")
    check(len(a.get("bufferViews", [])) == len(b.get("bufferViews", [])), "different numbers of buffer views")
    for index in range(min(len(a.get("bufferViews", [])), len(b.get("bufferViews", [])))):
        left, right = view_bytes(a, a_bin, index), view_bytes(b, b_bin, index)
        if index in picture_views:
            kind = next(i.get("mimeType") for i in a["images"] if i.get("bufferView") == index)
            if kind == "image/png":
                check(decoded_png(left, folder, "l.png") == decoded_png(right, folder, "w.png"),
                      "picture of buffer view %d differs once decoded" % index)
            else:
                check(left == right, "%s of buffer view %d differs" % (kind, index))
        else:
            check(left == right, "buffer view %d (geometry, skin or animation) differs" % index)

    def without_picture_sizes(document):
        document = json.loads(json.dumps(document))
        for view in document.get("bufferViews", []):
            view.pop("byteOffset", None)
        for index in picture_views:
            document["bufferViews"][index].pop("byteLength", None)
        for buffer in document.get("buffers", []):
            buffer.pop("byteLength", None)
        return document
    check(without_picture_sizes(a) == without_picture_sizes(b),
          "the JSON differs beyond the pictures' lengths and offsets")
    # The offsets of everything but the pictures follow from the lengths:
    # only views after a picture may move.
    first_picture = min((a["bufferViews"][i].get("byteOffset", 0) for i in picture_views), default=None)
    for index, (va, vb) in enumerate(zip(a.get("bufferViews", []), b.get("bufferViews", []))):
        if first_picture is None or va.get("byteOffset", 0) < first_picture:
            check(va.get("byteOffset", 0) == vb.get("byteOffset", 0), "buffer view %d moved" % index)


prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-wintools-")
try:
    files = os.path.join(root, "files")
    os.makedirs(files)
    made = subprocess.run([os.path.join(wine.LINUX_BUILD, "tests", "gltf_test_inputs"), files], capture_output=True)
    check(made.returncode == 0, "gltf_test_inputs failed: %r" % made.stderr)
    shutil.copytree(os.path.join(wine.SOURCE, "data", "meshes"), os.path.join(files, "meshes"))
    shutil.copytree(os.path.join(wine.SOURCE, "data", "textures"), os.path.join(files, "demo_textures"))
    for kind in ("text", "bvh"):
        shutil.copytree(os.path.join(wine.SOURCE, "tests", "fixtures", kind), os.path.join(files, kind))
    with open(os.path.join(files, "broken.txt"), "wb") as f:
        f.write(b"Meshes: 1\nMesh: \"a\" 0 0\n3\n1 2 3 x\n")
    os.chdir(files)
    inputs = ["scene.3ds", "meshes/test.txt", "broken.txt", "missing.3ds"] + \
        ["text/" + n for n in sorted(os.listdir("text"))] + ["bvh/" + n for n in sorted(os.listdir("bvh"))]
    info_linux = wine.linux_program("ketrel2-info")
    info_windows = wine.windows_program("ketrel2-info")

    def both(linux_argv, windows_argv, stdin=None):
        linux = subprocess.run(linux_argv, capture_output=True, input=stdin)
        windows = subprocess.run(prefix.command(*windows_argv), capture_output=True, input=stdin, env=prefix.env)
        return linux, windows

    # One run per set of options over all the files (each start under Wine
    # costs about a second); a file that fails is reported and the others
    # are still read, so the whole output is compared.
    text_models = [n for n in inputs if n.endswith(".txt")]
    for options, names in (([], inputs), (["--full"], inputs), (["--skeleton"], text_models)):
        linux, windows = both([info_linux] + options + names, [info_windows] + options + names)
        label = "ketrel2-info %s" % " ".join(options + ["..."])
        check(linux.returncode == windows.returncode, "%s: exit codes %d and %d" % (label, linux.returncode, windows.returncode))
        check(linux.stdout == windows.stdout, "%s: the JSON differs" % label)
        check(linux.stderr == windows.stderr, "%s: standard error %r and %r" % (label, linux.stderr, windows.stderr))
        check(linux.stdout.count(b'"file": ') >= len(names) - 2, "%s: %d files in the output" %
              (label, linux.stdout.count(b'"file": ')))
    convert_linux = wine.linux_program("ketrel2-convert")
    convert_windows = wine.windows_program("ketrel2-convert")
    os.makedirs("out_linux")
    os.makedirs("out_windows")
    for name in ("scene.3ds", "meshes/test.txt", "text/skinned.txt", "text/two_meshes.txt", "broken.txt"):
        stem = name.replace("/", "_").rsplit(".", 1)[0]
        linux, windows = both([convert_linux, name, "out_linux/%s.bin" % stem],
                              [convert_windows, name, "out_windows/%s.bin" % stem])
        label = "ketrel2-convert %s to .bin" % name
        check(linux.returncode == windows.returncode, "%s: exit codes %d and %d" % (label, linux.returncode, windows.returncode))
        check(linux.stderr == windows.stderr, "%s: messages %r and %r" % (label, linux.stderr, windows.stderr))
        if linux.returncode == 0:
            with open("out_linux/%s.bin" % stem, "rb") as a, open("out_windows/%s.bin" % stem, "rb") as b:
                check(a.read() == b.read(), "%s: the files differ" % label)
    check(not os.path.exists("out_windows/broken.bin"), "a failed conversion left a file")
    for name, extra in (("scene.3ds", []), ("meshes/test.txt", ["--textures", "demo_textures"]),
                        ("text/skinned.txt", []), ("bvh/branching.bvh", [])):
        stem = name.replace("/", "_").rsplit(".", 1)[0]
        linux, windows = both([convert_linux] + extra + [name, "out_linux/%s.glb" % stem],
                              [convert_windows] + extra + [name, "out_windows/%s.glb" % stem])
        label = "ketrel2-convert %s to .glb" % name
        check(linux.returncode == windows.returncode == 0, "%s: exit codes %d and %d, %r" %
              (label, linux.returncode, windows.returncode, windows.stderr))
        check(linux.stderr == windows.stderr, "%s: warnings %r and %r" % (label, linux.stderr, windows.stderr))
        if linux.returncode == windows.returncode == 0:
            compare_glb("out_linux/%s.glb" % stem, "out_windows/%s.glb" % stem, root)
    # An existing target is replaced whole, with no temporary file left.
    with open("out_windows/scene.bin", "wb") as f:
        f.write(b"old contents, longer than nothing" * 100)
    windows = subprocess.run(prefix.command(convert_windows, "text/two_meshes.txt", "out_windows/scene.bin"),
                             capture_output=True, env=prefix.env)
    check(windows.returncode == 0, "replacing a file: %r" % windows.stderr)
    with open("out_windows/scene.bin", "rb") as a, open("out_linux/text_two_meshes.bin", "rb") as b:
        check(a.read() == b.read(), "the replaced file is not the new model")
    check(not [n for n in os.listdir("out_windows") if n.startswith(".")], "temporary files left: %r" %
          os.listdir("out_windows"))
    finish()
finally:
    os.chdir("/")
    shutil.rmtree(root, ignore_errors=True)
