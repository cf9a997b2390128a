"""The installed Ketrel2, used as a user would: `cmake --install` into a
fresh prefix; a program outside the tree (tests/outside/) built against it
once with find_package(Ketrel2) and once with pkg-config; run with no
display, it loads a 3DS file written by lib3ds and the demo's textured text
model and prints the same counts as the installed ketrel2-info; it and
ketrel2-info link no SDL2, GL or libjpeg; the rendering library's texture
builder, linked the same way, fails cleanly without a GL context; every
installed header compiles on its own; and the installed demo, started
through its launcher from an unrelated folder, runs with its installed data
and writes its log beside its installed binary."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402
from checks import check, fail, finish  # noqa: E402

BUILD = os.path.abspath(os.environ["KETREL_BUILD_DIR"])
SOURCE = os.path.abspath(os.environ["KETREL_SOURCE_DIR"])
CMAKE = os.environ.get("KETREL_CMAKE", "cmake")
CXX = os.environ.get("KETREL_CXX_COMPILER", "c++")
BUILD_TYPE = os.environ.get("KETREL_BUILD_TYPE") or "RelWithDebInfo"
# Libraries a model-only program must not load.
GRAPHICS_LIBRARIES = ("libSDL2", "libGL", "libGLU", "libEGL", "libGLX", "libOpenGL", "libX11", "libjpeg", "libpng")
# A sanitizer build's libraries need the sanitizer runtime in the program too.
SANITIZE = ["-fsanitize=address,undefined"] if h.sanitizer_build() else []


def run(args, **kwargs):
    proc = subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)
    return proc.returncode, proc.stdout, proc.stderr


def must(args, what, **kwargs):
    status, out, err = run(args, **kwargs)
    if status != 0:
        fail(f"{what} failed ({status}): {' '.join(args)}\n{out}\n{err}")
    return out


def needed(binary):
    """The shared libraries a program names (readelf's NEEDED entries)."""
    out = must(["readelf", "-d", binary], "readelf")
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def check_links_no_graphics(binary):
    libraries = needed(binary)
    bad = [lib for lib in libraries if lib.startswith(GRAPHICS_LIBRARIES)]
    check(not bad, f"{os.path.basename(binary)} links {bad} (all: {libraries})")


def expected_counts(info, textures, models):
    """The counts model_counts prints, taken from ketrel2-info's JSON."""
    lines = []
    for entry in json.loads(must([info] + models, "ketrel2-info")):
        vertices = sum(m["vertices"] for m in entry["meshes"])
        triangles = sum(m["triangles"] for m in entry["meshes"])
        textured = sum(1 for m in entry["materials"] if m["texture"] or m["opacity_map"] or m["bump_map"])
        bones = sum(s["num_bones"] for s in entry["skeletons"])
        lines.append(f"{entry['file']}: {entry['num_meshes']} meshes, {vertices} vertices, {triangles} triangles, "
                     f"{entry['num_materials']} materials ({textured} textured), {len(entry['skeletons'])} skeletons, "
                     f"{bones} bones")
    return lines


root = tempfile.mkdtemp(prefix="ketrel2-install-")
try:
    prefix = os.path.join(root, "prefix")
    must([CMAKE, "--install", BUILD, "--prefix", prefix], "cmake --install")
    for path in ("lib/libketrel2_model.a", "lib/libketrel2_render.a", "lib/cmake/Ketrel2/Ketrel2Config.cmake",
                 "lib/pkgconfig/ketrel2-model.pc", "lib/pkgconfig/ketrel2-render.pc", "include/ketrel2/model/model.h",
                 "bin/ketrel2-info", "bin/ketrel2-convert", "bin/ketrel2-demo", "share/ketrel2/meshes/test.txt"):
        check(os.path.exists(os.path.join(prefix, path)), f"not installed: {path}")
    tools = [name for name in os.listdir(os.path.join(SOURCE, "tools"))
             if os.path.isdir(os.path.join(SOURCE, "tools", name))
             and any(f.endswith(".cpp") for f in os.listdir(os.path.join(SOURCE, "tools", name)))]
    for tool in tools:
        check(os.path.exists(os.path.join(prefix, "bin", tool)), f"the tool {tool} is not installed")

    # The models: a 3DS scene from an independent writer (textured, with an
    # opacity and a bump map) and the demo's text model.
    scene = os.path.join(root, "scene.3ds")
    must([os.path.join(BUILD, "tests", "lib3ds_write_scene"), scene], "lib3ds_write_scene")
    textures = os.path.join(prefix, "share", "ketrel2", "textures") + "/"
    models = [scene, os.path.join(prefix, "share", "ketrel2", "meshes", "test.txt")]
    info = os.path.join(prefix, "bin", "ketrel2-info")
    expected = expected_counts(info, textures, models)
    check_links_no_graphics(info)

    # No display and no GL for the programs below.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}

    # Built with find_package.
    outside = os.path.join(root, "outside-cmake")
    must([CMAKE, "-S", os.path.join(SOURCE, "tests", "outside"), "-B", outside, "-G", "Ninja",
          f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_CXX_COMPILER={CXX}", f"-DCMAKE_BUILD_TYPE={BUILD_TYPE}",
          f"-DCMAKE_CXX_FLAGS={' '.join(SANITIZE)}"], "configuring the outside project")
    must([CMAKE, "--build", outside], "building the outside project")

    # Built with pkg-config, from the same sources.
    pc_env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
    pc_dir = os.path.join(root, "outside-pkg-config")
    os.makedirs(pc_dir)
    for program, package in (("model_counts", "ketrel2-model"), ("builder_without_context", "ketrel2-render")):
        flags = must(["pkg-config", "--cflags", "--libs", package], f"pkg-config {package}", env=pc_env).split()
        must([CXX, "-std=c++20", *SANITIZE, os.path.join(SOURCE, "tests", "outside", program + ".cpp"),
              "-o", os.path.join(pc_dir, program), *flags], f"building {program} with pkg-config")

    for build in (outside, pc_dir):
        counts = os.path.join(build, "model_counts")
        out = must([counts, textures] + models, "model_counts", env=env, cwd=root)
        check(out.splitlines() == expected, f"{counts} printed\n{out}expected\n" + "\n".join(expected))
        check_links_no_graphics(counts)
        out = must([os.path.join(build, "builder_without_context"), textures, models[1]], "builder_without_context",
                   env=env, cwd=root)
        check(out.splitlines()[:1] and out.splitlines()[0].endswith(": Cannot build textures without an OpenGL context"),
              f"builder_without_context printed {out!r}")
        check(out.splitlines()[-1:] and out.splitlines()[-1].endswith("failed, 0 built") and " 0 failed" not in out,
              f"builder_without_context printed {out!r}")

    # Every installed header compiles on its own.
    flags = must(["pkg-config", "--cflags", "ketrel2-render"], "pkg-config", env=pc_env).split()
    include_root = os.path.join(prefix, "include")
    headers = sorted(os.path.relpath(os.path.join(d, f), include_root)
                     for d, _, files in os.walk(os.path.join(include_root, "ketrel2")) for f in files if f.endswith(".h"))
    check(len(headers) > 20, f"only {len(headers)} headers installed")
    # Only the public headers: no window system, no program's code, none of
    # the libraries' inner parts; and no window vocabulary in any of them.
    folders = sorted({h.split("/")[1] for h in headers})
    check(folders == ["gltf", "gltf_reader", "image", "io", "math", "model", "render", "skeleton"], f"installed folders: {folders}")
    for internal in ("ketrel2/io/text.h", "ketrel2/io/stream_reader.h", "ketrel2/model/record_iterator.h",
                     "ketrel2/io/json_writer.h", "ketrel2/gltf/skin_export.h"):
        check(internal not in headers, f"an internal header is installed: {internal}")
    for header in headers:
        with open(os.path.join(include_root, header), encoding="utf-8") as text:
            source = text.read()
        for word in ("HWND", "WM_", "Platform()", "SDL_"):
            check(word not in source, f"the installed header {header} mentions {word}")
        check("namespace ketrel2 {" in source, f"the installed header {header} declares nothing in namespace ketrel2")
    def compile_header(header):
        return subprocess.Popen([CXX, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", *flags,
                                 "-x", "c++", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
    for start in range(0, len(headers), 4):  # four compilers at a time
        batch = [(header, compile_header(header)) for header in headers[start:start + 4]]
        for header, proc in batch:
            out, _ = proc.communicate(f"#include <{header}>\n", timeout=120)
            check(proc.returncode == 0, f"the installed header {header} does not compile on its own:\n{out}")

    # The installed demo, through its launcher, from a folder that has no
    # data: it finds its installed model and textures (a failed load would
    # stop it at an error box before any frame), draws frames, ends on Esc
    # and logs beside its installed binary.
    demo = h.Demo(with_data=False)
    try:
        demo.exe = os.path.join(prefix, "bin", "ketrel2-demo")
        demo.log_path = os.path.join(prefix, "libexec", "ketrel2", "ketrel2-demo.log")
        demo.start()
        window = demo.window()
        h.wait_for_frame_rate_caption(demo, window, within=5.0)
        h.send_keys(window, "Escape")
        code = demo.wait(timeout=20)
        check(code == 0, f"the installed demo exited {code}; stderr: {demo.stderr()}")
        check(demo.stderr().strip() == "", f"the installed demo wrote to stderr: {demo.stderr()}")
        demo.check_two_log_lines()
    finally:
        demo.cleanup()
finally:
    shutil.rmtree(root, ignore_errors=True)
finish()
