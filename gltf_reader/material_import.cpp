// Materials, textures and images.
#include "ketrel2/gltf_reader/material_import.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ketrel2/gltf_reader/data_uri.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

namespace gltf {

namespace {

// glTF's material list indexed by 16 bits, 0xFFFF kept for "no material".
constexpr size_t kMaxMaterials = 0xFFFF;

// Values outside 0..1 are pulled to the nearer end before the narrowing to float: 1.7 becomes 1
// and -0.2 becomes 0.
float Unit(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

// Turns texture references into material textures while one ImportMaterials call runs. It keeps
// references to the buffer data and the budget, so both have to outlive it.
class TImages {
 public:
  TImages(const TJsonValue& root, const TBufferData& data, TLoadBudget& budget)
      : images_(root.Member("images")), textures_(root.Member("textures")), data_(data), budget_(budget) {
    // Both lists may be missing from a document, so the array check applies to a list that is
    // there.
    if (images_.Exists()) images_.RequireArray();
    if (textures_.Exists()) textures_.RequireArray();
    // One slot per image, not per texture: two textures with the same source share one picture.
    pictures_.resize(images_.Size());
  }

  // The picture of textures[t], set into the material's colour texture.
  void SetTexture(const TJsonValue& info, T3dsMaterial& material, TConversionNotes& notes, const std::string& item);

 private:
  TJsonValue images_, textures_;
  const TBufferData& data_;
  TLoadBudget& budget_;
  std::vector<std::shared_ptr<const TEmbeddedPicture>> pictures_;  // embedded ones, made once each
};

void TImages::SetTexture(const TJsonValue& info, T3dsMaterial& material, TConversionNotes& notes,
                         const std::string& item) {
  info.RequireObject();
  // Range-checked against the texture list; a negative result means the member is absent, which is
  // an error here because a texture reference without an index points at nothing.
  const int64_t t = info.Index("index", textures_.Size(), "textures");
  if (t < 0) info.Fail("has no index");
  if (info.Integer("texCoord", 0, 255, 0) != 0)
    notes.Add("textures on a texture-coordinate set other than the first are drawn with the first", item);
  if (info.Member("extensions").Member("KHR_texture_transform").Exists())
    notes.Add("texture transforms (KHR_texture_transform) are not applied", item);
  const TJsonValue texture = textures_.At(static_cast<size_t>(t));
  texture.RequireObject();
  const int64_t source = texture.Index("source", images_.Size(), "images");
  // A texture without a source is legal glTF, so this is a note and not a failure. The material
  // keeps its colour and HasTexture is not touched.
  if (source < 0) {
    notes.Add("textures without a picture glTF readers take (no source) are left out", item);
    return;
  }
  const TJsonValue image = images_.At(static_cast<size_t>(source));
  image.RequireObject();
  const std::string name = image.String("name", "");
  const TJsonValue uri = image.Member("uri");
  // A picture in a file of its own is passed on by path alone: nothing is read or charged, and the
  // image's slot stays empty.
  if (uri.Exists() && !IsDataUri(uri.String())) {
    material.TextureName = RelativeUriToPath(uri.String(), uri.Place());
    material.HasTexture = true;
    return;
  }
  // A reference to the slot, so the assignment below fills the cache. Later materials that use the
  // same image skip the decoding and the charge and share the same bytes.
  auto& picture = pictures_[static_cast<size_t>(source)];
  if (!picture) {
    auto made = std::make_shared<TEmbeddedPicture>();
    if (uri.Exists()) {
      made->Bytes = data_.ReadUri(uri.String(), uri.Place());
      // The image's own mimeType wins; the media type written in the data URI is the fallback.
      made->MimeType = image.String("mimeType", DataUriMediaType(uri.String()));
    } else {
      const int64_t view = image.Index("bufferView", data_.NumViews(), "bufferViews");
      if (view < 0) image.Fail("has neither uri nor bufferView");
      if (!image.Member("mimeType").Exists()) image.Fail("has a bufferView but no mimeType");
      made->MimeType = image.Member("mimeType").String();
      const TViewBytes& bytes = data_.View(static_cast<size_t>(view));
      // Charged before the resize, so that a view too large for the budget is turned down before
      // its memory is taken.
      budget_.Charge(static_cast<int64_t>(bytes.Length), "a glTF picture");
      made->Bytes.resize(bytes.Length);
      bytes.CopyOut(0, bytes.Length, made->Bytes.data(), image.Place());
    }
    // The slot is set once the picture is complete. A failure on the way leaves it empty rather
    // than half filled.
    picture = std::move(made);
  }
  material.TexturePicture = picture;
  // An unnamed picture takes its place in the document as its texture name.
  material.TextureName = name.empty() ? image.Place() : name;
  material.HasTexture = true;
}

}  // namespace

void ImportMaterials(const TJsonValue& root, const TBufferData& data, TAll3dsMesh& model, TLoadBudget& budget,
                     TConversionNotes& notes) {
  const TJsonValue materials = root.Member("materials");
  if (materials.Exists()) materials.RequireArray();
  // Checked before anything is charged or made. At most 65535 materials means indices 0 to 65534,
  // which leaves 0xFFFF free.
  if (materials.Size() > kMaxMaterials)
    materials.Fail("holds " + std::to_string(materials.Size()) + " materials, more than the " +
                   std::to_string(kMaxMaterials) + " a model can index");
  budget.ChargeList(static_cast<int64_t>(materials.Size()), sizeof(T3dsMaterial) + kPerObjectBytes,
                    "the glTF materials");
  TImages images(root, data, budget);
  for (size_t m = 0; m < materials.Size(); ++m) {
    const TJsonValue in = materials.At(m);
    in.RequireObject();
    T3dsMaterial* material = model.CreateMaterial();
    // The list and its count grow together. ImportMeshes checks material references against
    // NumMaterials, so the materials have to be imported before the meshes.
    model.Materials.push_back(material);
    model.NumMaterials = static_cast<int32_t>(model.Materials.size());
    material->Name = in.String("name", "");
    const std::string item = DescribeObject("material", m, material->Name);

    const TJsonValue pbr = in.Member("pbrMetallicRoughness");
    if (pbr.Exists()) pbr.RequireObject();
    // The ones are glTF's default, opaque white, for a material that gives no factor.
    double colour[4] = {1, 1, 1, 1};
    pbr.Numbers("baseColorFactor", 4, colour);
    // The factor comes as red, green, blue, alpha and goes in blue first: 1, 0.5, 0 is stored as
    // {0, 0.5, 1}.
    material->Diffuse = {Unit(colour[2]), Unit(colour[1]), Unit(colour[0])};
    material->HasDiffuse = true;

    const std::string mode = in.String("alphaMode", "OPAQUE");
    // Alpha is set in this branch alone. For MASK and OPAQUE the factor's fourth number is
    // ignored, as glTF asks for OPAQUE.
    if (mode == "BLEND") {
      // Transparent in the library's eyes even at alpha 1 (the texture's
      // alpha may carry the opacity): the largest float below 1.
      material->Alpha = std::min(Unit(colour[3]), std::nextafter(1.0f, 0.0f));
    } else if (mode == "MASK") {
      notes.Add("alpha mode MASK is drawn opaque (no cut-off)", item);
    } else if (mode != "OPAQUE") {
      in.Member("alphaMode").Fail("\"" + mode + "\" is not an alpha mode of glTF");
    }
    material->TwoSided = in.Bool("doubleSided", false);

    const TJsonValue base = pbr.Member("baseColorTexture");
    if (base.Exists()) images.SetTexture(base, *material, notes, item);
    if (in.Member("normalTexture").Exists())
      notes.Add("normal textures are not turned into bump maps (the library's bump maps are height maps)", item);
    if (in.Member("emissiveTexture").Exists() || in.Member("occlusionTexture").Exists() ||
        pbr.Member("metallicRoughnessTexture").Exists())
      notes.Add("emissive, occlusion and metallic-roughness textures have no place in the library's materials", item);
  }
}

}  // namespace gltf

}  // namespace ketrel2
