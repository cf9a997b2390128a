"""A BVH capture made here converted alone to .glb and .gltf: the skeleton
as nodes below an unturned root (BVH stands on y), its motion as one
animation whose times run at the file's frame time from the first frame,
the position channels as translations and the rotations as unit
quaternions; the Khronos validator finds nothing to report and assimp reads
the animation."""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, check, convert, f32, finish, run, workdir  # noqa: E402
from gltf_reader import Gltf, validate  # noqa: E402

BVH = """HIERARCHY
ROOT Hips
{
  OFFSET 0 90 0
  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation
  JOINT Spine
  {
    OFFSET 0 10 0
    CHANNELS 3 Zrotation Xrotation Yrotation
    JOINT Head
    {
      OFFSET 0 20 0
      CHANNELS 3 Zrotation Xrotation Yrotation
      End Site
      {
        OFFSET 0 5 0
      }
    }
  }
  JOINT Leg
  {
    OFFSET 5 -10 0
    CHANNELS 3 Zrotation Xrotation Yrotation
  }
}
MOTION
Frames: 4
Frame Time: 0.04
0 90 0 0 0 0 0 0 0 0 0 0 0 0 0
1 91 0 10 0 0 0 20 0 0 0 30 5 0 0
2 92 0 20 0 0 0 40 0 0 0 60 10 0 0
3 93 0 30 0 0 0 60 0 0 0 90 15 0 0
"""


def quaternion_zxy(z, x, y):
    """Rz * Rx * Ry from degrees, as (x, y, z, w)."""
    def axis(a, degrees):
        h = math.radians(degrees) / 2
        q = [0.0, 0.0, 0.0, math.cos(h)]
        q[a] = math.sin(h)
        return q

    def mul(a, b):
        ax, ay, az, aw = a
        bx, by, bz, bw = b
        return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz]

    return mul(mul(axis(2, z), axis(0, x)), axis(1, y))


with workdir() as d:
    source = os.path.join(d, "walk.bvh")
    with open(source, "w") as f:
        f.write(BVH)
    for target in ("walk.glb", "walk.gltf"):
        out = os.path.join(d, target)
        status, warnings = convert(source, out)
        check(status == 0 and warnings == "", f"{target}: {status} {warnings!r}")
        [report] = validate(out)
        check(report["errors"] == 0 and report["warnings"] == 0, f"{target}: validator {report['messages']}")
        check(report["info"].get("animationCount") == 1, f"{target}: validator info {report['info']}")
        g = Gltf(out)
        nodes = g.doc["nodes"]
        check("rotation" not in nodes[0] and nodes[0]["name"] == "walk", f"{target}: root {nodes[0]}")
        names = [n.get("name") for n in nodes[1:5]]
        check(names == ["Hips", "Spine", "Head", "Leg"], f"{target}: bones {names}")
        check(nodes[0]["children"] == [1] and nodes[1]["children"] == [2, 4] and nodes[2]["children"] == [3],
              f"{target}: hierarchy {[n.get('children') for n in nodes]}")
        check(nodes[1]["translation"] == [0, 90, 0] and nodes[4]["translation"] == [5, -10, 0],
              f"{target}: rest translations")
        check("meshes" not in g.doc and "skins" not in g.doc, f"{target}: meshes or skins in a skeleton")
        [animation] = g.doc["animations"]
        targets = [(c["target"]["node"], c["target"]["path"]) for c in animation["channels"]]
        check(targets == [(1, "translation"), (1, "rotation"), (2, "rotation"), (3, "rotation"), (4, "rotation")],
              f"{target}: channels {targets}")
        samplers = animation["samplers"]
        times = g.accessor(samplers[0]["input"])
        check(times == [0, f32(0.04), f32(0.08), f32(0.12)], f"{target}: times {times}")
        check(all(s["input"] == samplers[0]["input"] for s in samplers), f"{target}: one time accessor")
        check(g.accessor(samplers[0]["output"]) == [(0, 90, 0), (1, 91, 0), (2, 92, 0), (3, 93, 0)],
              f"{target}: Hips translations")
        rows = [list(map(float, line.split())) for line in BVH.split("Frame Time: 0.04\n")[1].splitlines()]
        for s, bone_column in ((1, 3), (2, 6), (3, 9), (4, 12)):
            got = g.accessor(samplers[s]["output"])
            for k, row in enumerate(rows):
                want = quaternion_zxy(row[bone_column], row[bone_column + 1], row[bone_column + 2])
                q = got[k]
                same = all(abs(a - b) < 1e-6 for a, b in zip(q, want)) or all(abs(a + b) < 1e-6 for a, b in zip(q, want))
                check(same, f"{target}: sampler {s} key {k}: {q} for {want}")
        proc = subprocess.run(["assimp", "info", out, "-r"], capture_output=True, timeout=120)
        text = proc.stdout.decode("utf-8", "replace")
        check("Animations:         1" in text, f"{target}: assimp reads {text[-600:]!r}")

    # --up z turns the root as for the demo's models.
    status, out, err = run([os.path.abspath(CONVERT), "--up", "z", source, os.path.join(d, "z.glb")])
    check(status == 0, f"--up z: {status} {err}")
    check(Gltf(os.path.join(d, "z.glb")).doc["nodes"][0]["rotation"] == [-0.70710677, 0, 0, 0.70710677], "--up z")

finish()
