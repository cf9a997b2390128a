"""Files for the playback tests, written here: a BVH figure that walks and
waves over three frames, and a text model whose one bone turns a crate
about the vertical over ten frames (the floor under it is bound to no
bone)."""


def walking_bvh():
    """Hips walks 40 along x over frames 1 to 3 while Spine bends and the
    arm swings; Frame Time 0.1 (10 frames a second)."""
    return "\n".join([
        "HIERARCHY",
        "ROOT Hips",
        "{",
        "  OFFSET 0 0 0",
        "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation",
        "  JOINT Spine",
        "  {",
        "    OFFSET 0 0 30",
        "    CHANNELS 3 Zrotation Xrotation Yrotation",
        "    JOINT Head",
        "    {",
        "      OFFSET 0 0 15",
        "      CHANNELS 3 Zrotation Xrotation Yrotation",
        "      End Site",
        "      {",
        "        OFFSET 0 0 5",
        "      }",
        "    }",
        "    JOINT Arm",
        "    {",
        "      OFFSET 12 0 10",
        "      CHANNELS 3 Zrotation Xrotation Yrotation",
        "      JOINT Hand",
        "      {",
        "        OFFSET 15 0 0",
        "        CHANNELS 3 Zrotation Xrotation Yrotation",
        "      }",
        "    }",
        "  }",
        "  JOINT Leg",
        "  {",
        "    OFFSET 6 0 0",
        "    CHANNELS 3 Zrotation Xrotation Yrotation",
        "    JOINT Foot",
        "    {",
        "      OFFSET 0 0 -30",
        "      CHANNELS 3 Zrotation Xrotation Yrotation",
        "    }",
        "  }",
        "}",
        "MOTION",
        "Frames: 3",
        "Frame Time: 0.1",
        # Hips (6), Spine, Head, Arm, Hand, Leg, Foot (3 each: z, x, y)
        "0 0 30 0 0 0  0 0 0  0 0 0  0 0 0  0 0 0  0 0 0  0 0 0",
        "20 0 30 0 0 0  0 20 0  0 0 0  0 -60 0  0 -30 0  0 30 0  0 0 0",
        "40 0 30 0 0 0  0 40 0  0 0 0  0 -120 0  0 -60 0  0 -30 0  0 0 0",
    ]) + "\n"


def turning_text_model():
    """A crate on a floor; the crate's vertices are bound to bone Arm, whose
    rotation keys turn it from 0 at frame 1 to a quarter about z at frame
    10, so the crate swings from the +x side of the floor to the +y side."""
    lines = ["A crate turned by one bone, written by the playback tests", "Meshes: 2"]

    def mesh(name, material, bone, quads):
        vertices, normals, triangles = [], [], []
        for normal, corners in quads:
            base = len(vertices)
            normals.append(normal)
            vertices.extend(corners)
            n = len(normals) - 1
            triangles += [(base, base + 1, base + 2, n), (base, base + 2, base + 3, n)]
        lines.append('"%s" 0 %d' % (name, material))
        lines.append(str(len(vertices)))
        lines.extend("%d %g %g %g 0 0 %d" % (i, x, y, z, bone) for i, (x, y, z) in enumerate(vertices))
        lines.append(str(len(normals)))
        lines.extend("%g %g %g" % n for n in normals)
        lines.append(str(len(triangles)))
        lines.extend("%d %d %d %d %d %d %d" % (i, a, b, c, n, n, n) for i, (a, b, c, n) in enumerate(triangles))

    x0, x1, y0, y1, z0, z1 = 1.0, 2.0, -0.5, 0.5, 0.0, 1.0
    crate = [((0, 0, 1), [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]),
             ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)]),
             ((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
             ((-1, 0, 0), [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)]),
             ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
             ((0, -1, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)])]
    mesh("Crate", 0, 0, crate)
    mesh("Floor", 1, -1, [((0, 0, 1), [(-3, -3, 0), (3, -3, 0), (3, 3, 0), (-3, 3, 0)])])
    lines.append("Materials: 2")
    lines += ['"Wood"', "0.3 0.2 0.1 1", "0.8 0.5 0.2 1", "0.1 0.1 0.1 1", "0 0 0 1", "0", "0", '""', '""']
    lines += ['"Grey"', "0.3 0.3 0.3 1", "0.6 0.6 0.6 1", "0 0 0 1", "0 0 0 1", "0", "0", '""', '""']
    lines += ["Frames: 10", "Frame: 1", "Bones: 1", '"Arm"', '""', "0 0 0 0 0 0 0", "0", "2",
              "1 0 0 0", "10 0 0 1.5707963"]
    return "\r\n".join(lines) + "\r\n"
