"""tools/check-includes.py: passes on the source tree, and on small trees
made here it finds each kind of fault it exists for (a module cycle, an
include that reaches up a layer or into another program, a forbidden system
header, a library header by a path that is not its installed one, a source
in a folder that is no layer, an include of a file that is not there), while
a tree that keeps the layering passes."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import check, finish, workdir  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(SOURCE, "tools", "check-includes.py")

# A tree that keeps the rules: the model library's folders one on another
# with their system headers, the image library with SDL's memory streams,
# glTF and rendering beside each other over it, the window system over
# rendering, a program over everything, and a test.
CLEAN = {
    "io/text.h": "#pragma once\n#include <string>\n",
    "io/text.cpp": '#include "ketrel2/io/text.h"\n#include <sys/mman.h>\n',
    "math/vec.h": "#pragma once\n#include <array>\n",
    "skeleton/owned.h": "#pragma once\n",
    "skeleton/skeleton.h": '#pragma once\n#include "ketrel2/skeleton/owned.h"\n#include "ketrel2/math/vec.h"\n',
    "skeleton/skeleton.cpp": '#include "ketrel2/skeleton/skeleton.h"\n#include "ketrel2/io/text.h"\n',
    "model/model.h": '#pragma once\n#include "ketrel2/math/vec.h"\n#include "ketrel2/skeleton/owned.h"\n',
    "model/model.cpp": '#include "ketrel2/model/model.h"\n#include "ketrel2/skeleton/skeleton.h"\n',
    "image/picture.h": "#pragma once\n",
    "image/picture.cpp": '#include "ketrel2/image/picture.h"\n#include <SDL_rwops.h>\n#include <jpeglib.h>\n'
                         '#include "ketrel2/io/text.h"\n',
    "gltf/writer.cpp": '#include "ketrel2/model/model.h"\n#include "ketrel2/image/picture.h"\n#include <png.h>\n',
    "render/gl.h": "#pragma once\n#include <GL/gl.h>\n",
    "render/draw.cpp": '#include "ketrel2/model/model.h"\n#include "ketrel2/render/gl.h"\n'
                       '#include "ketrel2/image/picture.h"\n',
    "window/window_system.h": "#pragma once\n#include <SDL.h>\n",
    "window/sdl_platform.cpp": '#include "window/window_system.h"\n#include "ketrel2/render/gl.h"\n',
    "apps/common/options.h": '#pragma once\n#include "ketrel2/model/model.h"\n',
    "apps/view/main.cpp": '#include "apps/common/options.h"\n#include "window/window_system.h"\n'
                          '#include "helper.h"\n#include "ketrel2/render/gl.h"\n#include <SDL.h>\n',
    "apps/view/helper.h": "#pragma once\n",
    "apps/demo/scene.h": "#pragma once\n",
    "tests/unit/view_test.cpp": '#include "apps/view/helper.h"\n#include "apps/demo/scene.h"\n#include <GL/gl.h>\n',
}
# Each fault: the files changed against the clean tree, and a text the
# report must contain.
FAULTS = [
    ("a cycle through a header and the source beside it",
     {"skeleton/owned.h": '#pragma once\n#include "ketrel2/skeleton/skeleton.h"\n',
      "skeleton/owned.cpp": '#include "ketrel2/skeleton/owned.h"\n'},
     "module cycle between skeleton/owned, skeleton/skeleton"),
    ("the skeleton reaching up into the model",
     {"skeleton/skeleton.h": '#pragma once\n#include "ketrel2/model/model.h"\n'},
     "skeleton/skeleton.h:2: #include \"ketrel2/model/model.h\": the skeleton layer may not include the model layer"),
    ("the model library including GL",
     {"model/model.cpp": '#include "ketrel2/model/model.h"\n#include <GL/gl.h>\n'},
     "model/model.cpp:2: #include <GL/gl.h>: the model layer may not use this header"),
    ("the reading layer including SDL",
     {"io/text.cpp": '#include "ketrel2/io/text.h"\n#include <SDL.h>\n'},
     "io/text.cpp:2: #include <SDL.h>: the io layer may not use this header"),
    ("the model library including libjpeg",
     {"skeleton/skeleton.cpp": '#include "ketrel2/skeleton/skeleton.h"\n#include <jpeglib.h>\n'},
     "the skeleton layer may not use this header"),
    ("the model library reaching into the rendering library",
     {"skeleton/skeleton.cpp": '#include "ketrel2/skeleton/skeleton.h"\n#include "ketrel2/render/gl.h"\n'},
     "skeleton/skeleton.cpp:2: #include \"ketrel2/render/gl.h\": the skeleton layer may not include the render layer"),
    ("the model library reaching into the image library",
     {"model/model.cpp": '#include "ketrel2/model/model.h"\n#include "ketrel2/image/picture.h"\n'},
     "the model layer may not include the image layer"),
    ("the image library including GL",
     {"image/picture.cpp": '#include "ketrel2/image/picture.h"\n#include <GL/gl.h>\n'},
     "the image layer may not use this header"),
    ("the image library using SDL's video part",
     {"image/picture.cpp": '#include "ketrel2/image/picture.h"\n#include <SDL_video.h>\n'},
     "the image layer may not use this header"),
    ("the image library reaching into the rendering library",
     {"image/picture.cpp": '#include "ketrel2/image/picture.h"\n#include "ketrel2/render/gl.h"\n'},
     "the image layer may not include the render layer"),
    ("the glTF library reaching into the rendering library",
     {"gltf/writer.cpp": '#include "ketrel2/model/model.h"\n#include "ketrel2/render/gl.h"\n'},
     "the gltf layer may not include the render layer"),
    ("the glTF library including GL",
     {"gltf/writer.cpp": '#include "ketrel2/model/model.h"\n#include <GL/gl.h>\n'},
     "the gltf layer may not use this header"),
    ("the rendering library including SDL",
     {"render/draw.cpp": '#include "ketrel2/model/model.h"\n#include <SDL.h>\n'},
     "the render layer may not use this header"),
    ("the rendering library reaching into the window system",
     {"render/draw.cpp": '#include "ketrel2/model/model.h"\n#include "window/window_system.h"\n'},
     "the render layer may not include the window layer"),
    ("the rendering library reaching into a program",
     {"render/draw.cpp": '#include "ketrel2/model/model.h"\n#include "apps/demo/scene.h"\n'},
     "the render layer may not include the apps/demo layer"),
    ("a program reaching into another program",
     {"apps/view/main.cpp": '#include "apps/demo/scene.h"\n'},
     "the apps/view layer may not include the apps/demo layer"),
    ("the programs' common part reaching into the window system",
     {"apps/common/options.h": '#pragma once\n#include "window/window_system.h"\n'},
     "the apps/common layer may not include the window layer"),
    ("a library header by a path that is not its installed one",
     {"model/model.cpp": '#include "model/model.h"\n'},
     "a library header is included as \"ketrel2/model/model.h\""),
    ("a program's header by a library path",
     {"apps/view/main.cpp": '#include "ketrel2/apps/view/helper.h"\n'},
     "only library headers are included by a ketrel2/ path"),
    ("a source file in a folder that is no layer",
     {"platform/stream.cpp": '#include <cstdio>\n'},
     "platform/stream.cpp: a source file outside every known layer"),
    ("an include of a file that does not exist",
     {"model/model.cpp": '#include "ketrel2/model/model.h"\n#include "ketrel2/model/gone.h"\n'},
     "model/model.cpp:2: #include \"ketrel2/model/gone.h\": no such file in the tree"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def run(root):
    proc = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
    return proc.returncode, proc.stdout + proc.stderr


status, report = run(SOURCE)
check(status == 0, f"the source tree fails the check:\n{report}")

with workdir() as d:
    write_tree(d, CLEAN)
    status, report = run(d)
    check(status == 0 and "no cycle" in report, f"the clean tree fails:\n{report}")

for label, changes, expected in FAULTS:
    with workdir() as d:
        write_tree(d, {**CLEAN, **changes})
        status, report = run(d)
        check(status == 1, f"{label}: status {status}, expected 1:\n{report}")
        check(expected in report, f"{label}: {expected!r} not in the report:\n{report}")

finish()
