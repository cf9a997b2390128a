"""Pictures decoded by the Windows build (Windows' own codecs for JPEG, PNG
and BMP; TGA by hand) against the Linux build (libjpeg, libpng, SDL2's BMP
reader), file by file, through picture_dump of both builds: TGA, 8-bit PNG
(RGB, RGBA, grey, palette) and BMP (24 and 32 bits, 8-, 4- and 1-bit
palettes, top-down rows) give the same bytes; baseline, progressive and CMYK
JPEG without chroma subsampling are within 2 levels per channel; a picture
that one build refuses, the other refuses too. Measured and printed, within
wider bounds (README's Windows section says what differs): 16-bit PNG and
16-bit BMP (the widening of samples rounds differently, 1 level), the demo's
4:2:0 JPEGs (another chroma upsampling: a few levels at colour edges, under
1 level on average) and arithmetic-coded JPEG.
"""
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
from viewer_files import png_bytes  # noqa: E402


def pattern(width, height, channels):
    """Rows of a pattern that uses every level of each channel somewhere."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            pixel = [(x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7 + 19) % 256, (x * 29 + y * 3) % 256]
            row += bytes(pixel[:channels])
        rows.append(bytes(row))
    return rows


def bmp(width, height, bits, top_down=False, palette=None, rows=None, compression=0, masks=None):
    """A BMP file (BITMAPINFOHEADER, or V3 masks for 16 and 32 bits)."""
    stride = (width * bits + 31) // 32 * 4
    data = b"".join(r + b"\0" * (stride - len(r)) for r in (rows if top_down else list(reversed(rows))))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in (palette or []))
    extra = b"".join(struct.pack("<I", m) for m in masks) if masks else b""
    header_size = 40
    offset = 14 + header_size + len(extra) + len(colours)
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1, bits,
                       compression, len(data), 2835, 2835, len(palette or []), 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + extra + colours + data


def bmp_kinds(folder):
    width, height = 13, 7  # rows that need padding
    rgb = pattern(width, height, 3)
    bgr = [b"".join(bytes((r[i + 2], r[i + 1], r[i])) for i in range(0, len(r), 3)) for r in rgb]
    bgra = [b"".join(bytes((r[i + 2], r[i + 1], r[i], 255)) for i in range(0, len(r), 3)) for r in rgb]
    palette = [((i * 40) % 256, (i * 90) % 256, (255 - i * 30) % 256) for i in range(8)]
    indexed = [bytes((x + y) % 8 for x in range(width)) for y in range(height)]
    nibbles = [bytes(((row[x] << 4) | (row[x + 1] if x + 1 < width else 0)) for x in range(0, width, 2))
               for row in indexed]
    one_bit = [bytes(sum(((x + y + b) % 2) << (7 - b) for b in range(8) if x + b < width) for x in range(0, width, 8))
               for y in range(height)]
    rgb555 = [b"".join(struct.pack("<H", ((r[i] >> 3) << 10) | ((r[i + 1] >> 3) << 5) | (r[i + 2] >> 3))
                       for i in range(0, len(r), 3)) for r in rgb]
    kinds = {
        "bmp24.bmp": bmp(width, height, 24, rows=bgr),
        "bmp24_top_down.bmp": bmp(width, height, 24, top_down=True, rows=bgr),
        "bmp32.bmp": bmp(width, height, 32, rows=bgra),
        "bmp8_palette.bmp": bmp(width, height, 8, palette=palette, rows=indexed),
        "bmp4_palette.bmp": bmp(width, height, 4, palette=palette, rows=nibbles),
        "bmp1_palette.bmp": bmp(width, height, 1, palette=[(0, 0, 0), (255, 255, 255)], rows=one_bit),
    }
    measured = {"bmp16_555.bmp": bmp(width, height, 16, rows=rgb555)}
    kinds.update(measured)
    for name, data in kinds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return sorted(k for k in kinds if k not in measured), sorted(measured)


def png_kinds(folder):
    width, height = 11, 9
    kinds = {
        "png_rgb8.png": png_bytes(width, height, pattern(width, height, 3), colour_type=2),
        "png_rgba8.png": png_bytes(width, height, pattern(width, height, 4), colour_type=6),
        "png_grey8.png": png_bytes(width, height, pattern(width, height, 1), colour_type=0),
        "png_palette8.png": png_bytes(width, height, [bytes((x * y) % 6 for x in range(width)) for y in range(height)],
                                      colour_type=3, palette=[(i * 50, 255 - i * 40, (i * 90) % 256) for i in range(6)]),
    }
    sixteen = [b"".join(struct.pack(">HHH", (x * 4099 + y * 77) % 65536, (x * 313 + y * 5000) % 65536,
                                    (x * y * 901) % 65536) for x in range(width)) for y in range(height)]
    measured = {"png_rgb16.png": png_bytes(width, height, sixteen, colour_type=2, bit_depth=16)}
    for name, data in list(kinds.items()) + list(measured.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return sorted(kinds), sorted(measured)


def dump(command, folder, files, run):
    out = os.path.join(folder, "out")
    os.makedirs(out)
    result = run(command + [out] + files)
    check(result.returncode == 0, "picture_dump failed: %r" % result.stderr)
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    check(len(lines) == len(files), "picture_dump said %r" % lines)
    decoded = {}
    for name, line in zip(files, lines):
        number, rest = line.split(" ", 1)
        pixels = None
        if not rest.startswith("error"):
            with open(os.path.join(out, number + ".rgb"), "rb") as f:
                pixels = f.read()
        decoded[name] = (rest, pixels)
    return decoded


prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-winpics-")
try:
    pictures = os.path.join(root, "pictures")
    os.makedirs(pictures)
    inputs = subprocess.run([os.path.join(wine.LINUX_BUILD, "tests", "gltf_test_inputs"), root], capture_output=True)
    check(inputs.returncode == 0, "gltf_test_inputs failed: %r" % inputs.stderr)
    for name in os.listdir(os.path.join(root, "textures")):
        shutil.copy(os.path.join(root, "textures", name), pictures)
    for name in os.listdir(os.path.join(wine.SOURCE, "data", "textures")):
        shutil.copy(os.path.join(wine.SOURCE, "data", "textures", name), os.path.join(pictures, "demo_" + name))
    bmps, measured_bmps = bmp_kinds(pictures)
    exact_pngs, measured_pngs = png_kinds(pictures)
    files = sorted(os.listdir(pictures))
    os.chdir(pictures)

    linux = dump([os.path.join(wine.LINUX_BUILD, "tests", "picture_dump")], os.path.join(root, "linux"), files,
                 lambda argv: subprocess.run(argv, capture_output=True))
    windows_dump = os.path.join(wine.WINDOWS_BUILD, "tests", "windows", "picture_dump.exe")
    windows = dump(prefix.command(windows_dump), os.path.join(root, "windows"), files,
                   lambda argv: subprocess.run(argv, capture_output=True, env=prefix.env))

    def largest_difference(a, b):
        return max(abs(x - y) for x, y in zip(a, b)) if a and b and len(a) == len(b) else None

    def mean_difference(a, b):
        return sum(abs(x - y) for x, y in zip(a, b)) / float(len(a)) if a and b and len(a) == len(b) else None

    subsampled = [f for f in files if f.startswith("demo_") and f.endswith(".jpg")]
    measured = measured_pngs + measured_bmps + subsampled + [f for f in files if "arithmetic" in f.lower()]

    exact = [f for f in files if f.endswith((".tga", ".TGA"))] + bmps + exact_pngs + \
        [f for f in files if f.startswith("demo_") and f.endswith(".bmp")]
    for name in files:
        (linux_said, linux_pixels), (windows_said, windows_pixels) = linux[name], windows[name]
        difference = largest_difference(linux_pixels, windows_pixels)
        print("%-24s Linux: %-16s Windows: %-16s largest difference: %s" %
              (name, linux_said[:16], windows_said[:16], difference))
        lower = name.lower()
        if name in measured:
            mean = mean_difference(linux_pixels, windows_pixels)
            print("    measured: mean difference %s" % (None if mean is None else "%.3f" % mean))
            check(linux_said == windows_said, "%s: Linux %r, Windows %r" % (name, linux_said, windows_said))
            check(difference is not None and difference <= 16 and mean <= 1.0,
                  "%s: differs by up to %s levels, %s on average" % (name, difference, mean))
            continue
        if linux_said.startswith("error") or windows_said.startswith("error"):
            check(linux_said.startswith("error") == windows_said.startswith("error"),
                  "%s: Linux %r, Windows %r" % (name, linux_said, windows_said))
            continue
        check(linux_said == windows_said, "%s: Linux %r, Windows %r" % (name, linux_said, windows_said))
        if name in exact:
            check(linux_pixels == windows_pixels, "%s: the bytes differ (largest difference %s)" % (name, difference))
        elif lower.endswith((".jpg", ".jpeg")):
            check(difference is not None and difference <= 2, "%s: JPEG levels differ by %s" % (name, difference))
        else:
            check(difference is not None and difference <= 2, "%s: levels differ by %s" % (name, difference))
    finish()
finally:
    os.chdir("/")
    shutil.rmtree(root, ignore_errors=True)
