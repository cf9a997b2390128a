// The glTF 2.0 document as plain data, built by the exporters and turned
// into JSON by WriteGltfJson: one binary buffer with its views and accessors,
// meshes with their primitives, nodes, materials, textures, images, skins
// and animations. Indices between the lists are glTF's own (0-based, -1 for
// "none").
//
// Images are held in one of two ways, chosen when the asset is created: in
// the binary buffer behind a buffer view (a .glb file, one file for all), or
// as bytes of their own that the caller writes beside the .gltf file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ketrel2/gltf/byte_buffer.h"

namespace ketrel2 {

namespace gltf {

// Component types and buffer-view targets, as glTF numbers them.
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

struct TBufferView {
  size_t ByteOffset = 0;
  size_t ByteLength = 0;
  int Target = 0;  // 0: none (images, animation data, matrices)
};

struct TAccessor {
  int BufferView = -1;
  int ComponentType = kFloat;
  size_t Count = 0;
  const char* Type = "SCALAR";  // "SCALAR", "VEC2", "VEC3", "VEC4", "MAT4"
  // Bounds, written as the exact values of the floats when present.
  std::vector<float> Min;
  std::vector<float> Max;
  // The bounds are known only once the data is filled in (positions).
  bool BoundsLater = false;
};

struct TAttribute {
  const char* Name;  // "POSITION", "NORMAL", "TEXCOORD_0", "JOINTS_0", "WEIGHTS_0"
  int Accessor;
};

struct TPrimitive {
  std::vector<TAttribute> Attributes;
  int Indices = -1;
  int Material = -1;  // -1: glTF's default material
};

struct TMesh {
  std::string Name;  // 8-bit name from the model file
  std::vector<TPrimitive> Primitives;
};

struct TNode {
  std::string Name;  // 8-bit name from the model file
  int Mesh = -1;
  int Skin = -1;
  std::vector<int> Children;
  bool HasTranslation = false;
  std::array<float, 3> Translation{};
  bool HasRotation = false;
  std::array<float, 4> Rotation{0, 0, 0, 1};  // x, y, z, w
};

struct TImage {
  std::string Name;
  std::string MimeType;  // "image/png" or "image/jpeg"
  std::string Extension; // ".png" or ".jpg", for an image file of its own
  int BufferView = -1;   // embedded images
  std::string Bytes;     // images of their own (empty once embedded)
  std::string Uri;       // set by the caller that writes the image file
};

struct TTexture {
  int Source = -1;  // image
};

struct TMaterial {
  std::string Name;
  std::array<float, 4> BaseColorFactor{1, 1, 1, 1};
  int BaseColorTexture = -1;
  int NormalTexture = -1;
  bool Blend = false;
  bool DoubleSided = false;
  // KHR_materials_specular, written when HasSpecular: the specular colour
  // (linear RGB; it scales the dielectric F0 of 0.04) and its texture.
  bool HasSpecular = false;
  std::array<float, 3> SpecularColorFactor{1, 1, 1};
  int SpecularColorTexture = -1;
};

struct TSkin {
  std::string Name;
  std::vector<int> Joints;
  int InverseBindMatrices = -1;
  int Skeleton = -1;
};

struct TAnimationSampler {
  int Input = -1;   // times in seconds
  int Output = -1;  // values
};

struct TChannel {
  int Sampler = -1;
  int Node = -1;
  const char* Path = "translation";  // or "rotation"
};

struct TAnimation {
  std::string Name;
  std::vector<TAnimationSampler> Samplers;
  std::vector<TChannel> Channels;
};

class TAsset {
 public:
  explicit TAsset(bool embedImages) : embedImages_(embedImages) {}


  // Room for `byteLength` bytes at the end of the buffer, 4-byte aligned,
  // as a new buffer view; returns its index. The bytes are filled through
  // Data(view) and hold no defined value until then (the padding before
  // the view is zero): every byte of a view must be written.
  int AddBufferView(size_t byteLength, int target);
  // A view at the end of the buffer whose bytes Binary does not hold: they
  // are made later, piece by piece, and go straight to the file (with the
  // zero padding before the view). Binary then holds the buffer's first
  // bytes only; once a view is not held, no later view is.
  int AddUnheldBufferView(size_t byteLength, int target);
  uint8_t* Data(int view) { return reinterpret_cast<uint8_t*>(Binary.data()) + BufferViews[view].ByteOffset; }
  // Grows the buffer's capacity ahead of many views.
  void Reserve(size_t bytes) { Binary.reserve(bytes); }
  // The buffer's length, unheld views included.
  size_t ByteLength() const { return byteLength_; }
  // True when Binary holds the whole buffer.
  bool Held() const { return byteLength_ == Binary.size(); }

  int AddAccessor(TAccessor accessor);
  // A buffer view holding `count` elements of `floatsPerElement` floats,
  // copied from `values`, and an accessor over it.
  int AddFloatAccessor(const float* values, size_t count, const char* type, size_t floatsPerElement);
  // An image: embedded into the buffer, or kept for a file of its own.
  int AddImage(std::string name, std::string mimeType, std::string extension, std::string bytes);

  TByteBuffer Binary;
  std::vector<TBufferView> BufferViews;
  std::vector<TAccessor> Accessors;
  std::vector<TMesh> Meshes;
  std::vector<TNode> Nodes;
  std::vector<TMaterial> Materials;
  std::vector<TTexture> Textures;
  std::vector<TImage> Images;
  std::vector<TSkin> Skins;
  std::vector<TAnimation> Animations;
  std::vector<int> SceneNodes;

 private:
  bool embedImages_;
  size_t byteLength_ = 0;
};

// The JSON document. `bufferUri` names the buffer file of a .gltf and is
// empty for a .glb, whose buffer is the file's binary chunk.
std::string WriteGltfJson(const TAsset& asset, const std::string& bufferUri);

}  // namespace gltf

}  // namespace ketrel2
