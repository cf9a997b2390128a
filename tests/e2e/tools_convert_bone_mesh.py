"""ketrel2-convert --bone-mesh: a BVH converted to glTF gets one small
skinned mesh per bone, each bound wholly to its bone's joint and drawn from
the bone's rest origin towards its child; the Khronos validator finds
nothing to report and assimp reads the bones. Without the option the
skeleton has no meshes; the option applies to skeletons and glTF only."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, check, finish, run, workdir  # noqa: E402
from gltf_reader import Gltf, validate  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
BVH = os.path.join(SOURCE, "tests", "fixtures", "bvh", "branching.bvh")
convert = os.path.abspath(CONVERT)


def multiply(a, b):
    """4x4 column-major matrices as lists of 16."""
    return [sum(a[k * 4 + r] * b[c * 4 + k] for k in range(4)) for c in range(4) for r in range(4)]


def local(node):
    x, y, z, w = node.get("rotation", [0, 0, 0, 1])
    t = node.get("translation", [0, 0, 0])
    return [1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
            2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
            2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
            t[0], t[1], t[2], 1]


def world_matrices(doc):
    nodes = doc["nodes"]
    parent = {c: i for i, n in enumerate(nodes) for c in n.get("children", [])}
    cache = {}

    def world(i):
        if i not in cache:
            m = local(nodes[i])
            cache[i] = multiply(world(parent[i]), m) if i in parent else m
        return cache[i]
    return [world(i) for i in range(len(nodes))]


def apply(m, p):
    return [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(3)]


with workdir() as d:
    for target in ("walk.glb", "walk.gltf"):
        out = os.path.join(d, target)
        status, _, err = run([convert, "--bone-mesh", BVH, out])
        check(status == 0, f"{target}: {status} {err}")
        [report] = validate(out)
        check(report["errors"] == 0 and report["warnings"] == 0, f"{target}: validator {report['messages']}")
        g = Gltf(out)
        doc = g.doc
        bones = [i for i, n in enumerate(doc["nodes"]) if "mesh" not in n and n.get("name") != "walk"]
        meshes = doc.get("meshes", [])
        check(len(meshes) == 13 and len(bones) >= 13, f"{target}: {len(meshes)} meshes for {len(bones)} bone nodes")
        worlds = world_matrices(doc)
        for node in (n for n in doc["nodes"] if "mesh" in n):
            mesh = meshes[node["mesh"]]
            check("skin" in node, f"{target}: mesh {mesh.get('name')} has no skin")
            if "skin" not in node:
                continue
            skin = doc["skins"][node["skin"]]
            [primitive] = mesh["primitives"]
            attributes = primitive["attributes"]
            joints = g.accessor(attributes["JOINTS_0"])
            weights = g.accessor(attributes["WEIGHTS_0"])
            positions = g.accessor(attributes["POSITION"])
            # Every vertex is wholly its bone's, and that bone is the node
            # named like the mesh.
            used = {j[0] for j in joints}
            check(len(used) == 1 and all(w[0] == 1 for w in weights), f"{target}: {mesh.get('name')} joints {used}")
            joint = skin["joints"][used.pop()]
            check(doc["nodes"][joint].get("name") == mesh.get("name"),
                  f"{target}: mesh {mesh.get('name')} bound to {doc['nodes'][joint].get('name')}")
            # The spindle's base lies at the bone's origin in the rest pose:
            # the joint's world matrix times its inverse bind matrix is the
            # identity there, so the stored position is the drawn one.
            origin = worlds[joint][12:15]
            near = min(sum((a - b) ** 2 for a, b in zip(p, origin)) for p in positions)
            check(near < 1e-8, f"{target}: no vertex of {mesh.get('name')} at its bone's origin {origin}")
        text = run(["assimp", "info", out, "-r"])[1].decode("utf-8", "replace")
        bones_line = [line for line in text.splitlines() if line.startswith("Bones:")]
        check(bones_line and int(bones_line[0].split()[1]) >= 13, f"{target}: assimp bones {bones_line}")

    # Without the option: the skeleton alone.
    plain = os.path.join(d, "plain.glb")
    status, _, err = run([convert, BVH, plain])
    check(status == 0 and "meshes" not in Gltf(plain).doc, f"without --bone-mesh: {status} {err}")

    # The option needs a skeleton and glTF output.
    demo = os.path.join(SOURCE, "data", "meshes", "test.txt")
    for args in ([BVH, os.path.join(d, "x.txt")], [demo, os.path.join(d, "x.glb")],
                 ["--to", "txt", "--out", os.path.join(d, "o"), BVH]):
        status, _, err = run([convert, "--bone-mesh"] + args)
        check(status == 2 and "usage:" in err, f"--bone-mesh {args}: {status} {err}")

finish()
