#!/usr/bin/env python3
"""Checks the #include lines of the source tree against its layering.

The folders are the layers; each folder is one library or one program:
  io/, math/, skeleton/, model/  the model library, each folder on the ones
                                 before it (skeleton below model);
  image/                         picture decoding (the model library below);
  gltf_reader/                   reading glTF (the model library alone);
  gltf/                          writing glTF (the reader, image and the
                                 model library);
  render/                        OpenGL drawing (image and the model library);
  window/                        the programs' window system (render and below);
  apps/common/                   what the programs share (the libraries);
  apps/<program>/                one program (apps/common, window/ and the
                                 libraries; never another program's folder);
  tests/, bench/, fuzz/          programs that may include every folder.
Fails (exit status 1, one line per finding) on
  - a source file in a folder that is no known layer;
  - an include that reaches up a layer or sideways into another program;
  - a library header included by any path but "ketrel2/<folder>/<name>.h"
    (its installed path), or that path used for a file outside the
    libraries;
  - a system header a layer may not use: the model library takes only the
    C++ and C system headers, never GL, SDL, libjpeg, libpng or X11; the
    image and glTF libraries add the picture codecs and SDL's memory
    streams and surfaces, never GL; the rendering library adds GL, never
    SDL;
  - a cycle between modules: a module is a header with the source files of
    the same name beside it (model/model.h with model/model.cpp); module A
    depends on module B when a file of A includes B's header. A source file
    without a header of its own is a module by itself (nothing includes it);
  - a quoted include that names no file of the tree.

Usage: tools/check-includes.py [SOURCE_ROOT]
"""

import os
import re
import sys

LIBRARY_FOLDERS = ["io", "math", "skeleton", "model", "image", "gltf_reader", "gltf", "render"]
# What each layer may include, besides itself.
BELOW = {
    "io": set(),
    "math": {"io"},
    "skeleton": {"math", "io"},
    "model": {"skeleton", "math", "io"},
    "image": {"model", "skeleton", "math", "io"},
    "gltf_reader": {"model", "skeleton", "math", "io"},
    "gltf": {"gltf_reader", "image", "model", "skeleton", "math", "io"},
    "render": {"image", "model", "skeleton", "math", "io"},
    "window": {"render", "image", "model", "skeleton", "math", "io"},
    "apps/common": set(LIBRARY_FOLDERS),
}
PROGRAM_ROOTS = {"tests", "bench", "fuzz"}
# Folders that hold no compiled sources of the system.
NOT_CODE = {"tools", "docs", "data", "cmake", "build", ".git", ".ci"}

# System headers a layer must not include (as regular expressions on the
# name between the angle brackets).
GRAPHICS = r"(GL|GLES\d*|EGL|KHR|X11|xcb)/.*|glew\.h|glut\.h"
CODECS = r"jpeglib\.h|jerror\.h|jconfig\.h|jmorecfg\.h|png\.h|pngconf\.h|zlib\.h"
SDL_ANY = r"SDL2?/.*|SDL.*\.h"
# What picture decoding may take from SDL: its memory streams and surfaces.
SDL_PICTURES = r"SDL_(rwops|surface|pixels|error|stdinc)\.h"
MODEL_FORBIDDEN = re.compile(rf"^({GRAPHICS}|{CODECS}|{SDL_ANY}|dlfcn\.h)$")
PICTURE_FORBIDDEN = re.compile(rf"^({GRAPHICS}|(?!{SDL_PICTURES}$)({SDL_ANY}))$")
FORBIDDEN_SYSTEM = {
    "io": MODEL_FORBIDDEN,
    "math": MODEL_FORBIDDEN,
    "skeleton": MODEL_FORBIDDEN,
    "model": MODEL_FORBIDDEN,
    "image": PICTURE_FORBIDDEN,
    "gltf_reader": MODEL_FORBIDDEN,
    "gltf": PICTURE_FORBIDDEN,
    "render": re.compile(rf"^({SDL_ANY})$"),
}

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED_FOLDERS = {"build", ".git", "corpus", "crashes", "fixtures", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a file of the tree, or None for a folder that is none."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    top = parts[0]
    if top in LIBRARY_FOLDERS and len(parts) == 2:
        return top
    if top == "window" and len(parts) == 2:
        return "window"
    if top == "apps" and len(parts) == 3:
        return "apps/common" if parts[1] == "common" else "apps/" + parts[1]
    if top in PROGRAM_ROOTS:
        return "program"
    return None


def may_include(layer, target_layer):
    if layer == "program" or layer == target_layer:
        return True
    if layer.startswith("apps/") and layer != "apps/common":
        return target_layer in LIBRARY_FOLDERS or target_layer in ("window", "apps/common")
    return target_layer in BELOW.get(layer, set())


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
    if name.startswith("ketrel2/"):
        candidates = [name[len("ketrel2/"):]]
    else:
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
        if layer is None:
            problems.append(f"{path}: a source file outside every known layer (see tools/check-includes.py)")
            continue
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
                        problems.append(f"{where}: the {layer} layer may not use this header")
                    continue
                target_layer = layer_of(target)
                if target_layer in LIBRARY_FOLDERS and not name.startswith("ketrel2/"):
                    problems.append(f"{where}: a library header is included as \"ketrel2/{target}\"")
                if target_layer not in LIBRARY_FOLDERS and name.startswith("ketrel2/"):
                    problems.append(f"{where}: only library headers are included by a ketrel2/ path")
                if target_layer is None or not may_include(layer, target_layer):
                    problems.append(f"{where}: the {layer} layer may not include the {target_layer} layer")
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
