#!/usr/bin/env python3
"""Memory of ketrel2-view's textures when many materials name one large
picture. Usage:

    bench/texture_memory.py BUILD_DIR [--materials N,N,...] [--side S]

For each count N, a text model of one cube whose N materials all name the
same S x S PNG (S = 4096 by default: 64 MiB of pixels with alpha) is drawn
once with `ketrel2-view --screenshot` with no display (SDL's offscreen
driver), and the peak resident size of the viewer is printed. Built once
per distinct picture, the textures cost the same for 1 material as for
1,000; built once per material, they would cost N times as much (the
kernel's OOM killer ended such a run at 1,000 materials on this machine).
Goal: the peak at the largest N within 64 MB of the peak at the smallest."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png(side):
    """An S x S RGBA PNG of one colour (small on disk, S * S * 4 bytes
    decoded)."""
    row = b"\x00" + bytes((200, 120, 40, 255)) * side
    data = zlib.compress(row * side, 9)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def model(materials):
    """A text model: one cube of 12 triangles, the triangles spread over the
    materials, each material naming big.png."""
    lines = ["Many materials, one picture", "Meshes: 1", '"Cube" 0 0']
    corners = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    lines.append(str(len(corners)))
    lines += ["%d %d %d %d %d %d -1" % (i, x, y, z, x, y) for i, (x, y, z) in enumerate(corners)]
    lines += ["1", "0 0 1"]
    faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
             (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
    lines.append(str(len(faces)))
    lines += ["%d %d %d %d 0 0 0" % ((i % materials,) + f) for i, f in enumerate(faces)]
    lines.append("Materials: %d" % materials)
    for i in range(materials):
        lines += ['"M%d"' % i, "0.3 0.3 0.3 1", "1 1 1 1", "0 0 0 1", "0 0 0 1", "0", "0", '"big.png"', '""']
    lines.append("Bones: 0")
    return "\n".join(lines) + "\n"


def peak(view, folder, materials):
    path = os.path.join(folder, "many%d.txt" % materials)
    with open(path, "w") as f:
        f.write(model(materials))
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    args = [view, "--screenshot", os.path.join(folder, "shot.png"), "--size", "64", path]
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execve(view, args, env)
    _, status, usage = os.wait4(pid, 0)
    return usage.ru_maxrss / 1024.0, status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--materials", default="1,50,1000")
    parser.add_argument("--side", type=int, default=4096)
    args = parser.parse_args()
    view = os.path.join(os.path.abspath(args.build), "ketrel2-view")
    counts = [int(n) for n in args.materials.split(",")]
    with tempfile.TemporaryDirectory(prefix="ketrel2-texture-memory-") as folder:
        with open(os.path.join(folder, "big.png"), "wb") as f:
            f.write(png(args.side))
        peaks = []
        for n in counts:
            mb, status = peak(view, folder, n)
            peaks.append(mb)
            print("%5d materials naming one %dx%d PNG: peak resident %.1f MB (exit status %d)"
                  % (n, args.side, args.side, mb, status))
    growth = peaks[-1] - peaks[0]
    print("growth from %d to %d materials: %.1f MB (goal: at most 64 MB)" % (counts[0], counts[-1], growth))
    return 0 if growth <= 64 else 1


if __name__ == "__main__":
    sys.exit(main())
