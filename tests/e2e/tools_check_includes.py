"""tools/check-includes.py: passes on the source tree, and on small trees
made here it finds each kind of fault it exists for (a module cycle, an
include that reaches up a layer, a forbidden system header, an include of a
file that is not there), while a tree that keeps the layering passes."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import check, finish, workdir  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(SOURCE, "tools", "check-includes.py")

# A tree that keeps the rules: the model library with its system headers,
# the image library on the reading layer with SDL's memory streams, the
# rendering library over both with GL, a tool over everything.
CLEAN = {
    "math/vec.h": "#pragma once\n#include <array>\n",
    "model/model.h": '#pragma once\n#include "math/vec.h"\n#include "model/owned.h"\n',
    "model/owned.h": "#pragma once\n",
    "model/model.cpp": '#include "model/model.h"\n#include <sys/mman.h>\n#include "skeleton/skeleton.h"\n',
    "skeleton/skeleton.h": '#pragma once\n#include "model/owned.h"\n',
    "skeleton/skeleton.cpp": '#include "skeleton/skeleton.h"\n#include "platform/text.h"\n',
    "platform/text.h": "#pragma once\n#include <string>\n",
    "platform/text.cpp": '#include "platform/text.h"\n',
    "image/picture.h": "#pragma once\n",
    "image/picture.cpp": '#include "image/picture.h"\n#include <SDL_rwops.h>\n#include <jpeglib.h>\n'
                         '#include "platform/text.h"\n',
    "gltf/writer.cpp": '#include "model/model.h"\n#include "image/picture.h"\n#include <png.h>\n',
    "platform/gl.h": "#pragma once\n#include <GL/gl.h>\n",
    "platform/glbitmap.cpp": '#include "platform/gl.h"\n#include "image/picture.h"\n',
    "render/draw.cpp": '#include "model/model.h"\n#include "platform/gl.h"\n#include <SDL.h>\n',
    "app/scene.cpp": '#include "render/../platform/gl.h"\n#include "model/model.h"\n',
    "tools/view/main.cpp": '#include "app/../model/model.h"\n#include "helper.h"\n#include <SDL.h>\n',
    "tools/view/helper.h": "#pragma once\n",
}

# Each fault: the files changed against the clean tree, and a text the
# report must contain.
FAULTS = [
    ("a cycle through a header and the source beside it",
     {"skeleton/skeleton.h": '#pragma once\n#include "model/model.h"\n'},
     "module cycle between model/model, skeleton/skeleton"),
    ("a cycle of two sources through each other's headers",
     {"platform/text.cpp": '#include "platform/text.h"\n#include "platform/stream.h"\n',
      "platform/stream.h": "#pragma once\n",
      "platform/stream.cpp": '#include "platform/stream.h"\n#include "platform/text.h"\n'},
     "module cycle between platform/stream, platform/text"),
    ("the model library including GL",
     {"model/model.cpp": '#include "model/model.h"\n#include <GL/gl.h>\n'},
     "model/model.cpp:2: #include <GL/gl.h>: the model library may not use this header"),
    ("the reading layer including SDL",
     {"platform/text.cpp": '#include "platform/text.h"\n#include <SDL.h>\n'},
     "platform/text.cpp:2: #include <SDL.h>: the model library may not use this header"),
    ("the model library including libjpeg",
     {"skeleton/skeleton.cpp": '#include "skeleton/skeleton.h"\n#include <jpeglib.h>\n'},
     "the model library may not use this header"),
    ("the model library reaching into the rendering library",
     {"skeleton/skeleton.cpp": '#include "skeleton/skeleton.h"\n#include "platform/gl.h"\n'},
     "skeleton/skeleton.cpp:2: #include \"platform/gl.h\": the model library reaches up into the render layer"),
    ("the model library reaching into the image library",
     {"model/model.cpp": '#include "model/model.h"\n#include "image/picture.h"\n'},
     "the model library reaches up into the image layer"),
    ("the image library including GL",
     {"image/picture.cpp": '#include "image/picture.h"\n#include <GL/gl.h>\n'},
     "the image library may not use this header"),
    ("the image library using SDL's video part",
     {"image/picture.cpp": '#include "image/picture.h"\n#include <SDL_video.h>\n'},
     "the image library may not use this header"),
    ("the image library reaching into the rendering library",
     {"image/picture.cpp": '#include "image/picture.h"\n#include "platform/gl.h"\n'},
     "the image library reaches up into the render layer"),
    ("the glTF library reaching into the rendering library",
     {"gltf/writer.cpp": '#include "model/model.h"\n#include "platform/gl.h"\n'},
     "the gltf library reaches up into the render layer"),
    ("the glTF library including GL",
     {"gltf/writer.cpp": '#include "model/model.h"\n#include <GL/gl.h>\n'},
     "the gltf library may not use this header"),
    ("the rendering library reaching into the demo's shell",
     {"render/draw.cpp": '#include "model/model.h"\n#include "app/scene.h"\n', "app/scene.h": "#pragma once\n"},
     "the render library reaches up into the shell layer"),
    ("an include of a file that does not exist",
     {"model/model.cpp": '#include "model/model.h"\n#include "model/gone.h"\n'},
     "model/model.cpp:2: #include \"model/gone.h\": no such file in the tree"),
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
