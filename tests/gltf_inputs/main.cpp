// gltf_test_inputs FOLDER
//
// Writes the inputs of the glTF end-to-end tests into FOLDER: a 3DS scene
// (scene.3ds) with one quad per material and its pictures in
// FOLDER/textures/: baseline, progressive, arithmetic-coded and CMYK JPEGs,
// 24- and 32-bit TGAs, a BMP, a PNG, an opacity map and a bump map; a
// transparent two-sided material; an object without material, one whose
// triangles switch materials, and a texture that is not there. The map
// names are written in capitals, as 3DS files often have them; the files
// are lower case.
#include <cstdio>
#include <string>
#include <vector>

#include "ketrel2/image/png_file.h"
#include "support/chunk_writer_3ds.h"
#include "support/image_files.h"

using namespace ketrel2;

namespace {

struct TSceneMaterial {
  const char* Name;
  const char* Texture;  // null: none
  const char* Opacity;
  const char* Bump;
  int Transparency = 0;
  bool TwoSided = false;
};

const TSceneMaterial kMaterials[] = {
    {"Baseline", "BASELINE.JPG", nullptr, nullptr},
    {"Progressive", "Progressive.jpg", nullptr, nullptr},
    {"Arithmetic", "ARITHMETIC.JPG", nullptr, nullptr},
    {"Cmyk", "CMYK.JPG", nullptr, nullptr},
    {"Targa", "RGB.TGA", nullptr, nullptr},
    {"TargaAlpha", "RGBA.TGA", nullptr, nullptr},
    {"Bitmap", "TILES.BMP", nullptr, nullptr},
    {"Portable", "PICTURE.PNG", nullptr, nullptr},
    {"Glass", nullptr, nullptr, nullptr, 40, true},
    {"Stencil", "BASELINE.JPG", "MASK.BMP", nullptr},
    {"Cutout", nullptr, "MASK.BMP", nullptr},
    {"Relief", "RGB.TGA", nullptr, "BUMP.TGA"},
    {"Lost", "NOWHERE.JPG", nullptr, nullptr},
    {"BaselineAgain", "baseline.jpg", nullptr, nullptr},
};

void Material(TChunkWriter3ds& w, const TSceneMaterial& m, int index) {
  w.Begin(0xAFFF).StringChunk(0xA000, m.Name);
  w.Begin(0xA020).ColourBytes(static_cast<uint8_t>(40 + 15 * index), 200, static_cast<uint8_t>(250 - 10 * index)).End();
  if (m.Transparency) w.BeginWithPercentage(0xA050, static_cast<int16_t>(m.Transparency)).End();
  if (m.TwoSided) w.Leaf(0xA081);
  if (m.Texture) w.Begin(0xA200).StringChunk(0xA300, m.Texture).End();
  if (m.Opacity) w.BeginWithPercentage(0xA210, 100).StringChunk(0xA300, m.Opacity).End();
  if (m.Bump) w.BeginWithPercentage(0xA230, 50).StringChunk(0xA300, m.Bump).End();
  w.End();
}

// A unit quad at x = `at`, facing +z, two triangles; `groups` name the
// material of each triangle set.
void Quad(TChunkWriter3ds& w, const std::string& name, float at,
          const std::vector<std::pair<std::string, std::vector<uint16_t>>>& groups) {
  w.Begin(0x4000).Str(name).Begin(0x4100);
  w.VertexList({{at, 0, 0}, {at + 1, 0, 0}, {at + 1, 1, 0}, {at, 1, 0}, {at + 0.5f, 0.5f, 0.25f}});
  w.TexCoordList({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}});
  w.BeginFaceList({{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
  for (const auto& [material, faces] : groups) w.FaceGroup(material, faces);
  w.End();  // face list
  w.End().End();
}

bool Write(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gltf_test_inputs FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const std::string textures = folder + "textures/";

  const TTestPicture pattern = PatternPicture(8, 8, 3);
  const TTestPicture patternAlpha = PatternPicture(8, 8, 4);
  TTestPicture mask = SolidPicture(8, 8, 3, 0, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t grey = static_cast<uint8_t>(32 * x + 4 * y);
      mask.At(x, y)[0] = mask.At(x, y)[1] = mask.At(x, y)[2] = grey;
    }
  TTestPicture bump = SolidPicture(8, 8, 3, 0, 0, 0);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) bump.At(x, y)[0] = bump.At(x, y)[1] = bump.At(x, y)[2] = 255;
  TTestPicture cmyk = PatternPicture(8, 8, 4);

  TPicture png;
  png.Width = pattern.Width;
  png.Height = pattern.Height;
  png.Pixels = pattern.Pixels;

  bool ok = true;
  if (std::system(("mkdir -p '" + textures + "'").c_str()) != 0) ok = false;
  ok = ok && Write(textures + "baseline.jpg", JpegBytes(pattern, 90));
  ok = ok && Write(textures + "progressive.jpg", ProgressiveJpegBytes(pattern));
  ok = ok && Write(textures + "arithmetic.jpg", ArithmeticJpegBytes(pattern));
  ok = ok && Write(textures + "cmyk.jpg", CmykJpegBytes(cmyk));
  ok = ok && Write(textures + "rgb.tga", TgaBytes(pattern));
  ok = ok && Write(textures + "rgba.tga", TgaBytes(patternAlpha));
  ok = ok && Write(textures + "tiles.bmp", BmpBytes(pattern));
  ok = ok && Write(textures + "picture.png", EncodePng(png));
  ok = ok && Write(textures + "mask.bmp", BmpBytes(mask));
  ok = ok && Write(textures + "bump.tga", TgaBytes(bump));

  TChunkWriter3ds w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Begin(0x0100).F32(10.0f).End();  // master scale 10: coordinates stay as written
  int index = 0;
  for (const TSceneMaterial& m : kMaterials) Material(w, m, index++);
  float at = 0;
  for (const TSceneMaterial& m : kMaterials) {
    Quad(w, std::string("Quad") + m.Name, at, {{m.Name, {0, 1, 2, 3}}});
    at += 1.5f;
  }
  // No face group: the whole object is drawn without material.
  Quad(w, "Plain", at, {});
  at += 1.5f;
  // Materials by triangle: Baseline, Baseline, Targa, none (a group naming a
  // material the file lacks).
  Quad(w, "Mixed", at, {{"Baseline", {0, 1}}, {"Targa", {2}}, {"Nope", {3}}});
  w.End().End();
  ok = ok && Write(folder + "scene.3ds", w.Take());
  if (!ok) {
    std::fprintf(stderr, "gltf_test_inputs: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
