"""A small glTF 2.0 reader for the tests: .glb and .gltf files (with their
buffer and pictures beside them), accessors as lists of tuples, and the
triangle corners of each mesh as a reader would draw them."""
import json
import math
import os
import struct
import subprocess
import urllib.parse

COMPONENTS = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
WIDTHS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


class Gltf:
    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(os.path.abspath(path))
        with open(path, "rb") as f:
            data = f.read()
        self.binary = b""
        if data[:4] == b"glTF":
            version, length = struct.unpack_from("<II", data, 4)
            assert version == 2 and length == len(data), f"GLB header {version} {length} for {len(data)} bytes"
            offset = 12
            chunks = []
            while offset < len(data):
                chunk_length, chunk_type = struct.unpack_from("<II", data, offset)
                assert chunk_length % 4 == 0, "chunk length not a multiple of 4"
                chunks.append((chunk_type, data[offset + 8:offset + 8 + chunk_length]))
                offset += 8 + chunk_length
            assert chunks[0][0] == 0x4E4F534A, "first chunk is not JSON"
            self.doc = json.loads(chunks[0][1].decode("utf-8"))
            if len(chunks) > 1:
                assert chunks[1][0] == 0x004E4942, "second chunk is not BIN"
                self.binary = chunks[1][1]
            self.glb = True
        else:
            self.doc = json.loads(data.decode("utf-8"))
            self.glb = False
            buffers = self.doc.get("buffers", [])
            if buffers:
                self.binary = self.read_uri(buffers[0]["uri"])
                assert len(self.binary) == buffers[0]["byteLength"], "buffer file length"

    def uri_path(self, uri):
        return os.path.join(self.folder, urllib.parse.unquote(uri))

    def read_uri(self, uri):
        with open(self.uri_path(uri), "rb") as f:
            return f.read()

    def view_bytes(self, index):
        view = self.doc["bufferViews"][index]
        start = view.get("byteOffset", 0)
        return self.binary[start:start + view["byteLength"]]

    def accessor(self, index):
        """The elements of an accessor: tuples (one value for SCALAR)."""
        a = self.doc["accessors"][index]
        width = WIDTHS[a["type"]]
        code = COMPONENTS[a["componentType"]]
        raw = self.view_bytes(a["bufferView"])[a.get("byteOffset", 0):]
        values = struct.unpack_from(f"<{a['count'] * width}{code}", raw)
        if width == 1:
            return list(values)
        return [tuple(values[i:i + width]) for i in range(0, len(values), width)]

    def image_bytes(self, index):
        image = self.doc["images"][index]
        if "bufferView" in image:
            return self.view_bytes(image["bufferView"])
        return self.read_uri(image["uri"])

    def image_mime(self, index):
        image = self.doc["images"][index]
        if "mimeType" in image:
            return image["mimeType"]
        return {".png": "image/png", ".jpg": "image/jpeg"}[os.path.splitext(image["uri"])[1]]

    def mesh_corners(self, mesh_index):
        """Every triangle corner of a mesh, primitive by primitive:
        (position, normal, texcoord, material, joints, weights)."""
        corners = []
        for primitive in self.doc["meshes"][mesh_index]["primitives"]:
            assert primitive.get("mode", 4) == 4, "not triangles"
            attributes = {name: self.accessor(i) for name, i in primitive["attributes"].items()}
            for i in self.accessor(primitive["indices"]):
                corners.append((attributes["POSITION"][i], attributes["NORMAL"][i], attributes["TEXCOORD_0"][i],
                                primitive.get("material"),
                                attributes["JOINTS_0"][i] if "JOINTS_0" in attributes else None,
                                attributes["WEIGHTS_0"][i] if "WEIGHTS_0" in attributes else None))
        return corners

    def material_texture(self, material, slot):
        """(mime type, bytes) of a material's baseColorTexture or
        normalTexture, or None."""
        m = self.doc["materials"][material]
        info = m.get("pbrMetallicRoughness", {}).get(slot) if slot == "baseColorTexture" else m.get(slot)
        if info is None:
            return None
        source = self.doc["textures"][info["index"]]["source"]
        return self.image_mime(source), self.image_bytes(source)


def transform(matrix, p):
    """A column-major 4x4 matrix applied to a point."""
    return tuple(matrix[r] * p[0] + matrix[4 + r] * p[1] + matrix[8 + r] * p[2] + matrix[12 + r] for r in range(3))


def unit(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v) if length > 0 else None


def drawn_corners(model, scale=1.0):
    """The corners drawing sends for each mesh of a `ketrel2-info --full`
    model (meshes 0 to num_meshes - 1 that have triangles): (position with
    bone-bound vertices at their rest place, times `scale`, unit normal,
    texcoord with v flipped as glTF has it, material or None)."""
    skeleton = model["skeletons"][0] if model["skeletons"] else None
    matrices = [b["matrix"] for b in skeleton["bones"]] if skeleton and skeleton["num_bones"] > 0 else None
    meshes = []
    for mesh in model["meshes"][:model["num_meshes"]]:
        corners = []
        for f in range(mesh["triangles"]):
            vs = mesh["indices"][3 * f:3 * f + 3]
            ns = mesh["normal_indices"][3 * f:3 * f + 3]
            materials = mesh["face_materials"]
            m = materials[f] if f < len(materials) else 65535
            for v, n in zip(vs, ns):
                p = tuple(mesh["positions"][v])
                bone = mesh["vertex_bones"][v] if v < len(mesh["vertex_bones"]) else -1
                if matrices is not None and 0 <= bone < len(matrices):
                    p = transform(matrices[bone], p)
                p = tuple(c * scale for c in p)
                u, t = mesh["texcoords"][v]
                corners.append((p, unit(mesh["normal_vectors"][n]), (u, 1.0 - t), None if m == 65535 else m, bone))
        if corners:
            meshes.append((mesh["name"], corners))
    return meshes


def close(a, b, tolerance):
    return all(abs(x - y) <= tolerance * max(1.0, abs(x), abs(y)) for x, y in zip(a, b))


def compare_corners(check, model, gltf, label, scale=1.0):
    """Checks that every glTF mesh holds the corners the library draws (at
    `scale` times their size), in order, with the same materials; returns
    the number of triangles."""
    expected = drawn_corners(model, scale)
    bones = model["skeletons"][0]["num_bones"] if model["skeletons"] else 0
    meshes = gltf.doc.get("meshes", [])
    check(len(meshes) == len(expected), f"{label}: {len(meshes)} glTF meshes for {len(expected)} drawn meshes")
    triangles = 0
    for j, ((name, want), mesh) in enumerate(zip(expected, meshes)):
        where = f"{label}: mesh {j} {name!r}"
        check(mesh.get("name", "") == name, f"{where}: named {mesh.get('name')!r}")
        got = gltf.mesh_corners(j)
        # Primitives follow the runs of materials, in triangle order.
        runs = []
        for corner in want[::3]:
            if not runs or runs[-1] != corner[3]:
                runs.append(corner[3])
        check([p.get("material") for p in mesh["primitives"]] == runs,
              f"{where}: primitives {[p.get('material') for p in mesh['primitives']]} for runs {runs}")
        if not check(len(got) == len(want), f"{where}: {len(got)} corners for {len(want)}"):
            continue
        triangles += len(got) // 3
        bad = 0
        for k, (g, w) in enumerate(zip(got, want)):
            ok = close(g[0], w[0], 2e-6) and close(g[2], w[2], 1e-6) and g[3] == w[3]
            ok = ok and (w[1] is None or close(g[1], w[1], 1e-6))
            if g[4] is not None:
                # Bound vertices on their bone's joint, the others on the
                # joint after the bones, which never moves.
                joint_ok = g[5] == (1.0, 0.0, 0.0, 0.0) and g[4][1:] == (0, 0, 0)
                ok = ok and joint_ok and g[4][0] == (w[4] if w[4] >= 0 else bones)
            if not ok and bad < 3:
                check(False, f"{where}: corner {k}: {g} where the library draws {w}")
            bad += not ok
        check(bad == 0, f"{where}: {bad} corners differ")
        for p in mesh["primitives"]:
            a = gltf.doc["accessors"][p["attributes"]["POSITION"]]
            check("min" in a and "max" in a, f"{where}: POSITION without bounds")
    return triangles


def validate(*files):
    """The Khronos validator's report of each file (see validate_gltf.js)."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "validate_gltf.js")
    proc = subprocess.run(["node", script] + [str(f) for f in files], capture_output=True, timeout=300)
    if proc.returncode != 0:
        raise RuntimeError("the glTF validator did not run: " + proc.stderr.decode("utf-8", "replace"))
    return [json.loads(line) for line in proc.stdout.decode("utf-8").splitlines() if line.strip()]


def assimp_triangles(path):
    """Faces counted by Debian's assimp reading the file without
    post-processing (`assimp info FILE -r`), or None when it fails."""
    proc = subprocess.run(["assimp", "info", str(path), "-r"], capture_output=True, timeout=300)
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("Faces:"):
            return int(line.split()[1])
    return None
