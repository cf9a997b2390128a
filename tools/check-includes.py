#!/usr/bin/env python3
"""Checks the #include lines of the source tree against its layering.

Fails (exit status 1, one line per finding) on
  - a cycle between modules: a module is a header with the source files of
    the same name beside it (model/model.h with model/model.cpp); module A
    depends on module B when a file of A includes B's header. A source file
    without a header of its own is a module by itself (nothing includes it);
  - an include that reaches up a layer: the model library (math/, model/,
    skeleton/ and the reading layer of platform/) includes only its own
    headers and the C++ and C system headers, never GL, SDL, libjpeg,
    libpng or X11; the image library (image/) adds the reading layer, the
    picture codecs and SDL's memory streams and surfaces, never GL or any
    header of the rendering library; the glTF library (gltf/) may use what
    the image library may, and the image library; the rendering library
    (render/ and the GL, texture-image and window-system parts of
    platform/) never includes the demo's shell (app/, log/) or a program's
    code;
  - a quoted include that names no file of the tree.
Programs (tools/, tests/, bench/, fuzz/ and any other folder) may include
every library. The split of platform/ is the one CMakeLists.txt uses
(KETREL_RENDER_PLATFORM_REGEX).

Usage: tools/check-includes.py [SOURCE_ROOT]
"""

import os
import re
import sys

# Layers from the bottom up; a file may include its own layer and those
# below it (programs: everything).
LAYERS = ["model", "image", "gltf", "render", "shell", "program"]
FOLDER_LAYERS = {
    "math": "model",
    "model": "model",
    "skeleton": "model",
    "image": "image",
    "gltf": "gltf",
    "render": "render",
    "app": "shell",
    "log": "shell",
}
RENDER_PLATFORM = re.compile(r"^(gl|glbitmap|window_system|message_queue|sdl_.*)$")

# System headers a layer must not include (as regular expressions on the
# name between the angle brackets).
GRAPHICS = r"(GL|GLES\d*|EGL|KHR|X11|xcb)/.*|glew\.h|glut\.h"
CODECS = r"jpeglib\.h|jerror\.h|jconfig\.h|jmorecfg\.h|png\.h|pngconf\.h|zlib\.h"
SDL_ANY = r"SDL2?/.*|SDL.*\.h"
# What picture decoding may take from SDL: its memory streams and surfaces.
SDL_PICTURES = r"SDL_(rwops|surface|pixels|error|stdinc)\.h"
FORBIDDEN_SYSTEM = {
    "model": re.compile(rf"^({GRAPHICS}|{CODECS}|{SDL_ANY}|dlfcn\.h)$"),
    "image": re.compile(rf"^({GRAPHICS}|(?!{SDL_PICTURES}$)({SDL_ANY}))$"),
}
FORBIDDEN_SYSTEM["gltf"] = FORBIDDEN_SYSTEM["image"]

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED_FOLDERS = {"build", ".git", "corpus", "crashes", "fixtures", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    parts = path.split("/")
    if len(parts) == 2 and parts[0] == "platform":
        base = os.path.splitext(parts[1])[0]
        return "render" if RENDER_PLATFORM.match(base) else "model"
    return FOLDER_LAYERS.get(parts[0], "program")


def module_of(path, headers):
    stem = os.path.splitext(path)[0]
    for extension in (".h", ".hpp"):
        if stem + extension in headers:
            return stem
    return path  # a source without a header of its own


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, name, files):
    """The tree file a quoted include names: beside the including file
    first, then from the root (and tests/ for the test helpers)."""
    candidates = [os.path.normpath(os.path.join(os.path.dirname(including), name)), name, "tests/" + name]
    for candidate in candidates:
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if candidate in files:
            return candidate
    return None


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; yields the components of more than
    one node."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    yield sorted(component)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = set(source_files(root))
    headers = {f for f in files if f.endswith((".h", ".hpp"))}
    problems = []
    graph = {}
    # (module, module) -> the include lines that make the edge
    edges = {}

    for path in sorted(files):
        layer = layer_of(path)
        module = module_of(path, headers)
        graph.setdefault(module, set())
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted, name = match.group(1) == '"', match.group(2).strip()
                closing = '"' if quoted else ">"
                where = f"{path}:{number}: #include {match.group(1)}{name}{closing}"
                target = resolve(root, path, name, files) if quoted else None
                if quoted and target is None:
                    problems.append(f"{where}: no such file in the tree")
                    continue
                if target is None:
                    forbidden = FORBIDDEN_SYSTEM.get(layer)
                    if forbidden and forbidden.match(name):
                        problems.append(f"{where}: the {layer} library may not use this header")
                    continue
                target_layer = layer_of(target)
                if layer != "program" and LAYERS.index(target_layer) > LAYERS.index(layer):
                    problems.append(f"{where}: the {layer} library reaches up into the {target_layer} layer")
                target_module = module_of(target, headers)
                if target_module != module:
                    graph[module].add(target_module)
                    edges.setdefault((module, target_module), []).append(where)

    for component in strongly_connected(graph):
        members = set(component)
        lines = [w for (a, b), ws in sorted(edges.items()) if a in members and b in members for w in ws]
        problems.append("module cycle between " + ", ".join(component) + ":\n    " + "\n    ".join(lines))

    for problem in problems:
        print(problem)
    if problems:
        print(f"check-includes: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"check-includes: {len(files)} files, {len(graph)} modules, no cycle, no include across the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
