// Building the glTF document's lists and writing them as JSON. Members that
// equal glTF's defaults are left out, except where a reader would otherwise
// guess (the metallic factor, whose default 1 would turn every material into
// metal).
#include "ketrel2/gltf/gltf_asset.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ketrel2/io/json_writer.h"

namespace ketrel2 {

namespace gltf {

namespace {

// The texture look-up the demo sets up: linear magnification, OpenGL's
// default minification (nearest mipmap, linear between levels), repeat.
constexpr int kMagLinear = 9729;
constexpr int kMinNearestMipmapLinear = 9986;
// glTF's own wrap default is this same value; the sampler below states it all the same.
constexpr int kRepeat = 10497;

void WriteNameMember(TJsonWriter& json, const std::string& name) {
  if (name.empty()) return;
  json.Key("name");
  json.Name(name);
}

// Min alone decides whether both bounds are written, so Min and Max have to be filled together. An
// accessor whose bounds are still to come (BoundsLater) writes neither, and the JSON grows once
// they are known; TStreamedBuffer::LaidOut allows kBoundsRoom for each of these.
void WriteAccessor(TJsonWriter& json, const TAccessor& accessor) {
  json.BeginObject();
  json.MemberInt("bufferView", accessor.BufferView);
  json.MemberInt("componentType", accessor.ComponentType);
  json.MemberInt("count", static_cast<int64_t>(accessor.Count));
  json.Member("type", accessor.Type);
  if (!accessor.Min.empty()) {
    json.Key("min");
    json.BeginArray();
    // Rounded decimals could put a bound inside the real range of the data, and readers that
    // compare the two would then reject the file.
    for (float v : accessor.Min) json.ExactFloat(v);
    json.EndArray();
    json.Key("max");
    json.BeginArray();
    for (float v : accessor.Max) json.ExactFloat(v);
    json.EndArray();
  }
  json.EndObject();
}

// Shared by the material's "extensions" object and the document's "extensionsUsed" list, because
// glTF wants the same name in both.
constexpr const char* kSpecularExtension = "KHR_materials_specular";

void WriteTextureInfo(TJsonWriter& json, const char* key, int texture) {
  json.Key(key);
  json.BeginObject();
  json.MemberInt("index", texture);
  json.EndObject();
}

void WriteMaterial(TJsonWriter& json, const TMaterial& material) {
  json.BeginObject();
  WriteNameMember(json, material.Name);
  json.Key("pbrMetallicRoughness");
  json.BeginObject();
  json.MemberFloats("baseColorFactor", material.BaseColorFactor.data(), 4);
  // Index 0 is a real texture and -1 means none, hence the test for >= 0 here and at the other
  // optional indices.
  if (material.BaseColorTexture >= 0) WriteTextureInfo(json, "baseColorTexture", material.BaseColorTexture);
  // Fixed-function lighting has no metal, and a shininess of 1 is as rough
  // as a surface gets.
  json.MemberFloat("metallicFactor", 0.0f);
  json.MemberFloat("roughnessFactor", 1.0f);
  json.EndObject();
  if (material.NormalTexture >= 0) WriteTextureInfo(json, "normalTexture", material.NormalTexture);
  // Under OPAQUE a reader ignores the alpha of the base colour, so a factor such as 0.5 shows only
  // when Blend is set.
  json.Member("alphaMode", material.Blend ? "BLEND" : "OPAQUE");
  if (material.DoubleSided) json.MemberBool("doubleSided", true);
  if (material.HasSpecular) {
    json.Key("extensions");
    json.BeginObject();
    json.Key(kSpecularExtension);
    json.BeginObject();
    json.MemberFloats("specularColorFactor", material.SpecularColorFactor.data(), 3);
    if (material.SpecularColorTexture >= 0)
      WriteTextureInfo(json, "specularColorTexture", material.SpecularColorTexture);
    json.EndObject();
    json.EndObject();
  }
  json.EndObject();
}

void WriteNode(TJsonWriter& json, const TNode& node) {
  json.BeginObject();
  WriteNameMember(json, node.Name);
  if (node.Mesh >= 0) json.MemberInt("mesh", node.Mesh);
  if (node.Skin >= 0) json.MemberInt("skin", node.Skin);
  // glTF does not allow an empty "children" array, so a leaf node goes without the member.
  if (!node.Children.empty()) {
    json.Key("children");
    json.BeginArray();
    for (int child : node.Children) json.Int(child);
    json.EndArray();
  }
  if (node.HasTranslation) json.MemberFloats("translation", node.Translation.data(), 3);
  if (node.HasRotation) json.MemberFloats("rotation", node.Rotation.data(), 4);
  json.EndObject();
}

}  // namespace

int TAsset::AddBufferView(size_t byteLength, int target) {
  // Unheld views advance byteLength_ but not Binary, so bytes appended after one would land at an
  // offset that already belongs to it.
  if (!Held()) throw std::logic_error("a held buffer view after the unheld ones");
  const size_t end = Binary.size();
  // Rounds up to a multiple of 4: an end of 10 gives 13 & ~3 = 12, and an end of 12 stays 12.
  size_t offset = (end + 3) & ~size_t{3};
  // Growing may move the bytes, so a pointer taken from Data earlier has to be fetched again after
  // this.
  Binary.resize(offset + byteLength);
  // The resize gives new bytes no defined value, so the gap is cleared by hand: for an end of 10
  // and an offset of 12, bytes 10 and 11.
  std::memset(Binary.data() + end, 0, offset - end);
  byteLength_ = Binary.size();
  BufferViews.push_back({offset, byteLength, target});
  return static_cast<int>(BufferViews.size() - 1);
}

// Counts from byteLength_ because Binary stops growing here. With 100 bytes held, a view of 50
// gets offset 100 and the next one offset 152, while Binary stays at 100. Data must not be used
// for such a view, since its offset is not backed by Binary.
int TAsset::AddUnheldBufferView(size_t byteLength, int target) {
  size_t offset = (byteLength_ + 3) & ~size_t{3};
  byteLength_ = offset + byteLength;
  BufferViews.push_back({offset, byteLength, target});
  return static_cast<int>(BufferViews.size() - 1);
}

int TAsset::AddAccessor(TAccessor accessor) {
  Accessors.push_back(std::move(accessor));
  return static_cast<int>(Accessors.size() - 1);
}

// `type` and `floatsPerElement` must agree: 3 elements of "VEC3" with 3 floats take 3 * 3 * 4 = 36
// bytes. The accessor keeps the `type` pointer itself, so it must outlive the asset, as a string
// literal does. Min and Max stay empty for the caller to set where glTF asks for bounds.
int TAsset::AddFloatAccessor(const float* values, size_t count, const char* type, size_t floatsPerElement) {
  size_t bytes = count * floatsPerElement * sizeof(float);
  int view = AddBufferView(bytes, 0);
  // With nothing to copy `values` may be null, which memcpy does not permit even for a length of
  // 0.
  if (bytes) std::memcpy(Data(view), values, bytes);
  TAccessor accessor;
  accessor.BufferView = view;
  accessor.ComponentType = kFloat;
  accessor.Count = count;
  accessor.Type = type;
  return AddAccessor(std::move(accessor));
}

int TAsset::AddImage(std::string name, std::string mimeType, std::string extension, std::string bytes) {
  TImage image;
  image.Name = std::move(name);
  image.MimeType = std::move(mimeType);
  image.Extension = std::move(extension);
  // Embedding goes through AddBufferView and so throws once an unheld view exists: images come
  // before the meshes' streamed data, as in BuildAsset. Otherwise BufferView stays -1, and the
  // caller sets Uri before the JSON is written, as SaveGltfToFile does.
  if (embedImages_) {
    image.BufferView = AddBufferView(bytes.size(), 0);
    if (!bytes.empty()) std::memcpy(Data(image.BufferView), bytes.data(), bytes.size());
  } else {
    image.Bytes = std::move(bytes);
  }
  Images.push_back(std::move(image));
  return static_cast<int>(Images.size() - 1);
}

// Reads the asset without changing it, so it can run more than once: TStreamedBuffer calls it
// first to measure the JSON and again to write it. Each top-level list is left out when empty,
// since glTF forbids empty arrays there.
std::string WriteGltfJson(const TAsset& asset, const std::string& bufferUri) {
  TJsonWriter json;
  json.BeginObject();
  json.Key("asset");
  json.BeginObject();
  json.Member("version", "2.0");
  json.Member("generator", "ketrel2-convert");
  json.EndObject();
  // Listed once however many materials use it, and not under "extensionsRequired", so a reader
  // that does not know the extension can still load the file.
  if (std::any_of(asset.Materials.begin(), asset.Materials.end(), [](const TMaterial& m) { return m.HasSpecular; })) {
    json.Key("extensionsUsed");
    json.BeginArray();
    json.String(kSpecularExtension);
    json.EndArray();
  }

  if (!asset.SceneNodes.empty()) {
    json.MemberInt("scene", 0);
    json.Key("scenes");
    json.BeginArray();
    json.BeginObject();
    json.Key("nodes");
    json.BeginArray();
    for (int node : asset.SceneNodes) json.Int(node);
    json.EndArray();
    json.EndObject();
    json.EndArray();
  }

  if (!asset.Nodes.empty()) {
    json.Key("nodes");
    json.BeginArray();
    // List order is what gives the nodes their numbers; children, joints, channels and scene roots
    // refer to these positions.
    for (const TNode& node : asset.Nodes) WriteNode(json, node);
    json.EndArray();
  }

  if (!asset.Meshes.empty()) {
    json.Key("meshes");
    json.BeginArray();
    for (const TMesh& mesh : asset.Meshes) {
      json.BeginObject();
      WriteNameMember(json, mesh.Name);
      json.Key("primitives");
      json.BeginArray();
      for (const TPrimitive& primitive : mesh.Primitives) {
        json.BeginObject();
        json.Key("attributes");
        json.BeginObject();
        for (const TAttribute& attribute : primitive.Attributes) json.MemberInt(attribute.Name, attribute.Accessor);
        json.EndObject();
        // Written without a test for -1, unlike the material, so each primitive needs its index
        // accessor set by now.
        json.MemberInt("indices", primitive.Indices);
        if (primitive.Material >= 0) json.MemberInt("material", primitive.Material);
        json.EndObject();
      }
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
  }

  if (!asset.Materials.empty()) {
    json.Key("materials");
    json.BeginArray();
    for (const TMaterial& material : asset.Materials) WriteMaterial(json, material);
    json.EndArray();
  }

  if (!asset.Textures.empty()) {
    json.Key("textures");
    json.BeginArray();
    for (const TTexture& texture : asset.Textures) {
      json.BeginObject();
      // All textures share the single sampler written just below, in the same block, so index 0
      // resolves whenever there is a texture.
      json.MemberInt("sampler", 0);
      json.MemberInt("source", texture.Source);
      json.EndObject();
    }
    json.EndArray();
    json.Key("samplers");
    json.BeginArray();
    json.BeginObject();
    json.MemberInt("magFilter", kMagLinear);
    json.MemberInt("minFilter", kMinNearestMipmapLinear);
    json.MemberInt("wrapS", kRepeat);
    json.MemberInt("wrapT", kRepeat);
    json.EndObject();
    json.EndArray();
  }

  if (!asset.Images.empty()) {
    json.Key("images");
    json.BeginArray();
    for (const TImage& image : asset.Images) {
      json.BeginObject();
      WriteNameMember(json, image.Name);
      // glTF lets an image have a buffer view or a URI, not both, and requires the MIME type with
      // a buffer view.
      if (image.BufferView >= 0) {
        json.MemberInt("bufferView", image.BufferView);
        json.Member("mimeType", image.MimeType);
      } else {
        json.Member("uri", image.Uri);
      }
      json.EndObject();
    }
    json.EndArray();
  }

  if (!asset.Skins.empty()) {
    json.Key("skins");
    json.BeginArray();
    for (const TSkin& skin : asset.Skins) {
      json.BeginObject();
      WriteNameMember(json, skin.Name);
      json.MemberInt("inverseBindMatrices", skin.InverseBindMatrices);
      if (skin.Skeleton >= 0) json.MemberInt("skeleton", skin.Skeleton);
      // Joint order matters: the vertices' joint numbers and the inverse bind matrices count along
      // this list, not along the nodes. With joints 5 and 2, joint number 1 means node 2 and the
      // second matrix.
      json.Key("joints");
      json.BeginArray();
      for (int joint : skin.Joints) json.Int(joint);
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
  }

  if (!asset.Animations.empty()) {
    json.Key("animations");
    json.BeginArray();
    for (const TAnimation& animation : asset.Animations) {
      json.BeginObject();
      WriteNameMember(json, animation.Name);
      json.Key("samplers");
      json.BeginArray();
      // These samplers belong to one animation and have nothing to do with the texture sampler.
      // Without an "interpolation" member, readers use glTF's default, LINEAR.
      for (const TAnimationSampler& sampler : animation.Samplers) {
        json.BeginObject();
        json.MemberInt("input", sampler.Input);
        json.MemberInt("output", sampler.Output);
        json.EndObject();
      }
      json.EndArray();
      json.Key("channels");
      json.BeginArray();
      for (const TChannel& channel : animation.Channels) {
        json.BeginObject();
        // Counts within this animation's own samplers, so the numbering starts again at 0 for the
        // next animation.
        json.MemberInt("sampler", channel.Sampler);
        json.Key("target");
        json.BeginObject();
        json.MemberInt("node", channel.Node);
        json.Member("path", channel.Path);
        json.EndObject();
        json.EndObject();
      }
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
  }

  if (!asset.Accessors.empty()) {
    json.Key("accessors");
    json.BeginArray();
    for (const TAccessor& accessor : asset.Accessors) WriteAccessor(json, accessor);
    json.EndArray();
  }

  if (!asset.BufferViews.empty()) {
    json.Key("bufferViews");
    json.BeginArray();
    for (const TBufferView& view : asset.BufferViews) {
      json.BeginObject();
      json.MemberInt("buffer", 0);
      if (view.ByteOffset) json.MemberInt("byteOffset", static_cast<int64_t>(view.ByteOffset));
      json.MemberInt("byteLength", static_cast<int64_t>(view.ByteLength));
      if (view.Target) json.MemberInt("target", view.Target);
      json.EndObject();
    }
    json.EndArray();
  }

  // ByteLength counts the unheld views too, where Binary.size() would fall short for a streamed
  // asset. It leaves out the container's padding: a buffer of 10 bytes is stated as 10 here,
  // though its .glb chunk is 12 long.
  if (asset.ByteLength() != 0) {
    json.Key("buffers");
    json.BeginArray();
    json.BeginObject();
    json.MemberInt("byteLength", static_cast<int64_t>(asset.ByteLength()));
    if (!bufferUri.empty()) json.Member("uri", bufferUri);
    json.EndObject();
    json.EndArray();
  }
  json.EndObject();
  return std::move(json.Text());
}

}  // namespace gltf

}  // namespace ketrel2
