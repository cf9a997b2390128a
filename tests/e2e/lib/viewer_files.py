"""Files for the viewer's end-to-end tests, written here byte by byte: a 3DS
scene (a floor, a crate and a pyramid with coloured materials), a text model
whose material names a PNG texture, PNG pictures, and a reader for the PNG
files the viewer writes (8-bit RGB or RGBA, any row filter)."""
import os
import struct
import zlib

# -- 3DS ---------------------------------------------------------------------


def _chunk(cid, payload=b"", *subs):
    body = payload + b"".join(subs)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def _name(text):
    return text.encode("latin-1") + b"\0"


def _colour(r, g, b):
    return _chunk(0x0011, bytes([r, g, b]))


def _material(name, rgb):
    return _chunk(0xAFFF, b"", _chunk(0xA000, _name(name)),
                  _chunk(0xA010, b"", _colour(*[c // 3 for c in rgb])),
                  _chunk(0xA020, b"", _colour(*rgb)))


def _object(name, points, triangles, material):
    vertices = _chunk(0x4110, struct.pack("<H", len(points)) + b"".join(struct.pack("<3f", *p) for p in points))
    group = _chunk(0x4130, _name(material) + struct.pack("<H", len(triangles)) +
                   b"".join(struct.pack("<H", i) for i in range(len(triangles))))
    faces = _chunk(0x4120, struct.pack("<H", len(triangles)) +
                   b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in triangles), group)
    return _chunk(0x4000, _name(name), _chunk(0x4100, b"", vertices, faces))


def _box(x0, y0, z0, x1, y1, z1):
    """Eight shared corners and twelve outward counter-clockwise triangles."""
    p = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
         (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    t = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
         (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]
    return p, t


def scene_3ds():
    """A scene in millimetres: a 4 m floor, a 60 cm crate and a pyramid."""
    floor = ([(-2000, -2000, 0), (2000, -2000, 0), (2000, 2000, 0), (-2000, 2000, 0)], [(0, 1, 2), (0, 2, 3)])
    crate = _box(-700, -300, 0, -100, 300, 600)
    apex = (600, 0, 900)
    pyramid = ([(200, -400, 0), (1000, -400, 0), (1000, 400, 0), (200, 400, 0), apex],
               [(0, 2, 1), (0, 3, 2), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)])
    editor = _chunk(0x3D3D, b"",
                    _chunk(0x3D3E, struct.pack("<I", 3)),
                    _material("Grass", (90, 170, 80)), _material("Crate", (200, 140, 60)),
                    _material("Stone", (170, 170, 190)),
                    _object("Floor", *floor, "Grass"), _object("Crate", *crate, "Crate"),
                    _object("Pyramid", *pyramid, "Stone"))
    return _chunk(0x4D4D, b"", _chunk(0x0002, struct.pack("<I", 3)), editor)


# -- Text models -------------------------------------------------------------


def textured_text_model(texture_name):
    """A floor and a cube in the text model format; the cube's material takes
    its colour from `texture_name`, the floor is plain grey."""
    lines = ["A textured cube on a floor, written by the viewer's tests", "Meshes: 2"]

    def mesh(name, material, quads):
        vertices, normals, triangles = [], [], []
        for normal, corners in quads:
            base = len(vertices)
            normals.append(normal)
            for corner, (u, v) in zip(corners, [(0, 0), (1, 0), (1, 1), (0, 1)]):
                vertices.append((corner, u, v))
            n = len(normals) - 1
            triangles += [(base, base + 1, base + 2, n), (base, base + 2, base + 3, n)]
        lines.append('"%s" 0 %d' % (name, material))
        lines.append(str(len(vertices)))
        lines.extend("%d %g %g %g %g %g -1" % (i, x, y, z, u, v) for i, ((x, y, z), u, v) in enumerate(vertices))
        lines.append(str(len(normals)))
        lines.extend("%g %g %g" % n for n in normals)
        lines.append(str(len(triangles)))
        lines.extend("%d %d %d %d %d %d %d" % (i, a, b, c, n, n, n) for i, (a, b, c, n) in enumerate(triangles))

    lo, hi = -0.5, 0.5
    cube = [((0, 0, 1), [(lo, lo, 1.0), (hi, lo, 1.0), (hi, hi, 1.0), (lo, hi, 1.0)]),
            ((0, 0, -1), [(lo, lo, 0.0), (lo, hi, 0.0), (hi, hi, 0.0), (hi, lo, 0.0)]),
            ((1, 0, 0), [(hi, lo, 0.0), (hi, hi, 0.0), (hi, hi, 1.0), (hi, lo, 1.0)]),
            ((-1, 0, 0), [(lo, lo, 0.0), (lo, lo, 1.0), (lo, hi, 1.0), (lo, hi, 0.0)]),
            ((0, 1, 0), [(lo, hi, 0.0), (lo, hi, 1.0), (hi, hi, 1.0), (hi, hi, 0.0)]),
            ((0, -1, 0), [(lo, lo, 0.0), (hi, lo, 0.0), (hi, lo, 1.0), (lo, lo, 1.0)])]
    mesh("Cube", 0, cube)
    mesh("Floor", 1, [((0, 0, 1), [(-1.5, -1.5, 0), (1.5, -1.5, 0), (1.5, 1.5, 0), (-1.5, 1.5, 0)])])
    lines.append("Materials: 2")
    lines += ['"Checker"', "0.3 0.3 0.3 1", "1 1 1 1", "0.1 0.1 0.1 1", "0 0 0 1", "0", "0",
              '"%s"' % texture_name, '""']
    lines += ['"Grey"', "0.3 0.3 0.3 1", "0.6 0.6 0.6 1", "0 0 0 1", "0 0 0 1", "0", "0", '""', '""']
    lines.append("Bones: 0")
    return "\r\n".join(lines) + "\r\n"


# -- PNG ---------------------------------------------------------------------


def _png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bytes(width, height, rows, colour_type=2, bit_depth=8, palette=None):
    """A PNG file from raw rows (bytes per row as the colour type and depth
    give them), each row written with filter 0."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    chunks = [_png_chunk(b"IHDR", header)]
    if palette is not None:
        chunks.append(_png_chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
    chunks.append(_png_chunk(b"IDAT", zlib.compress(raw)))
    chunks.append(_png_chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


def checker_png_palette(size=16, cells=4):
    """A red and yellow checker in an 8-bit palette picture (the viewer
    expands the palette to RGB)."""
    palette = [(220, 30, 30), (240, 220, 40)]
    rows = []
    for y in range(size):
        rows.append(bytes(((x * cells // size) + (y * cells // size)) % 2 for x in range(size)))
    return png_bytes(size, size, rows, colour_type=3, palette=palette)


def read_png(path):
    """(width, height, channels, pixels): 8-bit RGB or RGBA, rows top first."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise ValueError("unexpected PNG layout %r" % (header,))
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        out += line
        previous = line
    return width, height, channels, bytes(out)


def share_differing(pixels, channels, background, tolerance=8):
    """The share of pixels that differ from `background` (an RGB triple) by
    more than `tolerance` in some channel."""
    total = len(pixels) // channels
    differ = 0
    for i in range(0, len(pixels), channels):
        if any(abs(pixels[i + k] - background[k]) > tolerance for k in range(3)):
            differ += 1
    return differ / float(total)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
