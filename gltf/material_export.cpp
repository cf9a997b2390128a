// Material export: colours and flags, then the pictures each material needs,
// each built once per distinct source.
#include "ketrel2/gltf/material_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "ketrel2/gltf/jpeg_embedding.h"
#include "ketrel2/gltf/normal_map.h"
#include "ketrel2/image/png_file.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/texture_search.h"

namespace ketrel2 {

namespace gltf {

namespace {

size_t Count(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

// One picture file as found and read.
struct TSourcePicture {
  std::string Path;
  std::string Bytes;
  TPicture Picture;
};

std::string Shortest(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

class TMaterialWriter {
 public:
  TMaterialWriter(const std::vector<std::string>& folders, TAsset& asset, TConversionNotes& notes)
      : folders_(folders), asset_(asset), notes_(notes) {}

  int Write(const T3dsMaterial& material, size_t index);

 private:
  // The picture a map names, read once per file; null (with a note) when it
  // is not found or cannot be read.
  const TSourcePicture* Source(const std::string& name, const char* role, const std::string& item);
  // The picture the model file itself held (a glTF input's), decoded once
  // per picture; null (with a note) when it cannot be decoded.
  const TSourcePicture* Embedded(const std::shared_ptr<const TEmbeddedPicture>& picture, const std::string& name,
                                 const char* role, const std::string& item);
  // The picture readBytes() gives, decoded and known by `key`; none (with a
  // note) when the bytes cannot be read or decoded.
  template <typename ReadBytes>
  std::optional<TSourcePicture> Decoded(const std::string& key, const ReadBytes& readBytes, const std::string& name,
                                        const char* role, const std::string& item);
  int ImageTexture(int image);
  int PngTexture(const std::string& key, const std::string& name, const TPicture& picture);
  float Clamped(float value, const std::string& item);

  const std::vector<std::string>& folders_;
  TAsset& asset_;
  TConversionNotes& notes_;
  std::map<std::string, std::optional<TSourcePicture>> sources_;  // by the name as written
  std::map<const TEmbeddedPicture*, std::optional<TSourcePicture>> embedded_;
  // Keeps every embedded picture alive while its address keys embedded_.
  std::vector<std::shared_ptr<const TEmbeddedPicture>> held_;
  std::map<std::string, int> textures_;                             // by what they are made of
};

template <typename ReadBytes>
std::optional<TSourcePicture> TMaterialWriter::Decoded(const std::string& key, const ReadBytes& readBytes,
                                                       const std::string& name, const char* role,
                                                       const std::string& item) {
  try {
    TSourcePicture source;
    source.Path = key;
    source.Bytes = readBytes();
    source.Picture = DecodePicture(source.Bytes, TPictureFormats::WithPng);
    return source;
  } catch (const TException& error) {
    notes_.Add("pictures that cannot be read are left out",
               std::string(role) + " \"" + name + "\" of " + item + " (" + error.what() + ")");
    return std::nullopt;
  }
}

const TSourcePicture* TMaterialWriter::Source(const std::string& name, const char* role, const std::string& item) {
  auto [it, inserted] = sources_.try_emplace(name);
  if (inserted) {
    std::string path = FindTextureFile(folders_, name);
    if (path.empty()) {
      notes_.Add("pictures that are not found beside the model, in its textures folder or in --textures folders are "
                 "left out",
                 std::string(role) + " \"" + name + "\" of " + item);
    } else {
      it->second = Decoded(path, [&] { return TFileStream(path).ReadRest(); }, name, role, item);
    }
  }
  return it->second ? &*it->second : nullptr;
}

const TSourcePicture* TMaterialWriter::Embedded(const std::shared_ptr<const TEmbeddedPicture>& picture,
                                                const std::string& name, const char* role, const std::string& item) {
  auto [it, inserted] = embedded_.try_emplace(picture.get());
  if (inserted) {
    held_.push_back(picture);
    // A key of its own: no file has this name.
    const std::string key = "embedded picture " + std::to_string(embedded_.size()) + " (" + name + ")";
    it->second = Decoded(key, [&] { return picture->Bytes; }, name, role, item);
  }
  return it->second ? &*it->second : nullptr;
}

int TMaterialWriter::ImageTexture(int image) {
  asset_.Textures.push_back({image});
  return static_cast<int>(asset_.Textures.size() - 1);
}

int TMaterialWriter::PngTexture(const std::string& key, const std::string& name, const TPicture& picture) {
  auto found = textures_.find(key);
  if (found != textures_.end()) return found->second;
  int texture = ImageTexture(asset_.AddImage(name, "image/png", ".png", EncodePng(picture)));
  textures_.emplace(key, texture);
  return texture;
}

float TMaterialWriter::Clamped(float value, const std::string& item) {
  if (std::isfinite(value) && value >= 0.0f && value <= 1.0f) return value;
  notes_.Add("colour and alpha values outside 0 to 1 are clamped to that range (glTF's range)", item);
  if (!std::isfinite(value)) return value > 0.0f ? 1.0f : 0.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

// Alpha := 255 - grey level of the opacity map, as the library merges and
// inverts it; the picture gains an alpha channel.
TPicture WithOpacity(const TPicture& colour, const TPicture& opacity) {
  TPicture merged;
  merged.Width = colour.Width;
  merged.Height = colour.Height;
  merged.HasAlpha = true;
  const size_t pixels = static_cast<size_t>(colour.Width) * static_cast<size_t>(colour.Height);
  const size_t from = colour.HasAlpha ? 4 : 3, grey = opacity.HasAlpha ? 4 : 3;
  merged.Pixels.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* c = &colour.Pixels[i * from];
    const uint8_t* o = &opacity.Pixels[i * grey];
    uint8_t* out = &merged.Pixels[i * 4];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out[3] = static_cast<uint8_t>(255 - (o[0] + o[1] + o[2]) / 3);
  }
  return merged;
}

TPicture White(int width, int height) {
  TPicture white;
  white.Width = width;
  white.Height = height;
  white.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 255);
  return white;
}

bool SameSize(const TPicture& a, const TPicture& b) { return a.Width == b.Width && a.Height == b.Height; }

int TMaterialWriter::Write(const T3dsMaterial& material, size_t index) {
  const std::string item = DescribeObject("material", index, material.Name);
  TMaterial out;
  out.Name = material.Name;
  out.DoubleSided = material.TwoSided;

  const TSourcePicture* colour =
      !material.HasTexture     ? nullptr
      : material.TexturePicture ? Embedded(material.TexturePicture, material.TextureName, "texture", item)
                                : Source(material.TextureName, "texture", item);
  const TSourcePicture* opacity =
      material.HasOpacityMap ? Source(material.OpacityMapName, "opacity map", item) : nullptr;
  const TSourcePicture* bump = material.HasBumpMap ? Source(material.BumpMapName, "bump map", item) : nullptr;

  // Base colour: with a colour texture alone the file itself (as it is, if
  // it is a JPEG that glTF readers take); with an opacity map the merged
  // picture, on white when there is no colour texture.
  if (colour && !opacity) {
    auto found = textures_.find("picture:" + colour->Path);
    if (found != textures_.end()) {
      out.BaseColorTexture = found->second;
    } else if (IsEmbeddableJpeg(colour->Bytes)) {
      out.BaseColorTexture = ImageTexture(asset_.AddImage(material.TextureName, "image/jpeg", ".jpg", colour->Bytes));
      textures_.emplace("picture:" + colour->Path, out.BaseColorTexture);
    } else {
      out.BaseColorTexture = PngTexture("picture:" + colour->Path, material.TextureName, colour->Picture);
    }
  }
  bool opacityMerged = false;
  if (opacity) {
    const TPicture base = colour ? colour->Picture : White(opacity->Picture.Width, opacity->Picture.Height);
    std::string key = "opacity:" + (colour ? colour->Path : std::string("white")) + "|" + opacity->Path;
    std::string name = (colour ? material.TextureName + " + " : std::string()) + material.OpacityMapName;
    if (SameSize(base, opacity->Picture)) {
      out.BaseColorTexture = PngTexture(key, name, WithOpacity(base, opacity->Picture));
      opacityMerged = true;
    } else {
      notes_.Add("opacity maps of another size than their colour texture add no alpha (as in the library)", item);
      out.BaseColorTexture = PngTexture("picture:" + colour->Path, material.TextureName, colour->Picture);
    }
  }

  // The library gives a bump-mapped material its heights only when the bump
  // map has the size of the picture it is merged into.
  if (bump) {
    const TPicture* base = colour ? &colour->Picture : opacity ? &opacity->Picture : nullptr;
    if (base && !SameSize(*base, bump->Picture)) {
      notes_.Add("bump maps of another size than their colour texture give no relief (as in the library) and no "
                 "normal map",
                 item);
    } else {
      std::string key = "normals:" + bump->Path + "|" + Shortest(material.BumpStrength);
      out.NormalTexture = PngTexture(key, material.BumpMapName + " (normal map)",
                                     NormalMapFromBumpMap(bump->Picture, material.BumpStrength));
    }
  }

  // The library counts a material with an opacity map as opaque (alpha 1)
  // once its map is merged: the map's alpha then carries the opacity.
  const float alpha = opacityMerged ? 1.0f : Clamped(material.Alpha, item);
  out.BaseColorFactor = {Clamped(material.Diffuse[2], item), Clamped(material.Diffuse[1], item),
                         Clamped(material.Diffuse[0], item), alpha};
  out.Blend = alpha < 1.0f || opacityMerged;

  // The specular colour (and a 3DS specular map) through
  // KHR_materials_specular. Fixed-function lighting adds the specular
  // colour itself where the highlight is full; a rough dielectric reflects
  // F0 = 0.04 times specularColorFactor (at most 1), so the factor is the
  // colour over 0.04: a white specular colour gives F0 = 1. A material lit
  // only by its specular colour (black diffuse) then still shows.
  const TSourcePicture* specularMap = nullptr;
  std::string specularMapName;
  for (const T3dsMaterial::TOtherMap& map : material.OtherMaps) {
    if (map.Kind == "specular map" && !specularMap && specularMapName.empty()) {
      specularMapName = map.FileName;
      specularMap = Source(map.FileName, "specular map", item);
    } else {
      notes_.Add("maps that glTF's materials cannot hold (shininess, reflection, self-illumination, second "
                 "texture, a second specular map) are left out",
                 map.Kind + " \"" + map.FileName + "\" of " + item);
    }
  }
  if (material.Specular != TColourBGR{} || specularMap) {
    out.HasSpecular = true;
    for (int c = 0; c < 3; ++c) {
      const float value = Clamped(material.Specular[static_cast<size_t>(2 - c)], item);
      out.SpecularColorFactor[static_cast<size_t>(c)] = specularMap && material.Specular == TColourBGR{} ? 25.0f
                                                                                                         : value * 25.0f;
    }
    if (specularMap) {
      auto found = textures_.find("picture:" + specularMap->Path);
      if (found != textures_.end())
        out.SpecularColorTexture = found->second;
      else if (IsEmbeddableJpeg(specularMap->Bytes)) {
        out.SpecularColorTexture = ImageTexture(asset_.AddImage(specularMapName, "image/jpeg", ".jpg", specularMap->Bytes));
        textures_.emplace("picture:" + specularMap->Path, out.SpecularColorTexture);
      } else {
        out.SpecularColorTexture = PngTexture("picture:" + specularMap->Path, specularMapName, specularMap->Picture);
      }
    }
  }
  if (material.HasAmbient)
    notes_.Add("ambient colours have no place in glTF's materials and are not written", item);

  asset_.Materials.push_back(std::move(out));
  return static_cast<int>(asset_.Materials.size() - 1);
}

}  // namespace

std::vector<int> ExportMaterials(const TAll3dsMesh& model, const std::vector<std::string>& textureFolders,
                                 TAsset& asset, TConversionNotes& notes) {
  std::vector<int> materials;
  size_t count = std::min(Count(model.NumMaterials), model.Materials.size());
  if (model.Materials.size() != Count(model.NumMaterials))
    notes.Add("NumMaterials (" + std::to_string(model.NumMaterials) + ") differs from the length of the material "
              "list (" + std::to_string(model.Materials.size()) + "); " + std::to_string(count) + " are written");
  TMaterialWriter writer(textureFolders, asset, notes);
  for (size_t i = 0; i < count; ++i) {
    const T3dsMaterial* material = model.Materials[i];
    materials.push_back(material ? writer.Write(*material, i) : -1);
  }
  return materials;
}

}  // namespace gltf

}  // namespace ketrel2
