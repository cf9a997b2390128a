// Texture building for one material with a 1024 x 1024 JPEG colour texture
// and a 1024 x 1024 TGA bump map (both generated here), timed in three
// parts and as a whole:
//   Decode  - reading and decoding the JPEG (LoadFromFile);
//   Merge   - reading the TGA, merging its grey level in as alpha, and the
//             flip (AddAlphaFromFile, FlipVertically);
//   Upload  - GenTexture: gluBuild2DMipmaps of the RGBA picture (needs a
//             real context; tools/bench.sh runs this under Xvfb);
//   LoadTexture - the material's whole LoadTexture.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ketrel2/model/model.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/render/glbitmap.h"
#include "ketrel2/render/material_texture.h"

using namespace ketrel2;

namespace {

constexpr int kSize = 1024;

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A smooth colour pattern with some detail, as a photo-like texture would be.
uint8_t Channel(int x, int y, int c) { return static_cast<uint8_t>((x * (c + 1) + y * (3 - c) + ((x ^ y) & 15)) & 0xFF); }

std::string MakeJpeg() {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = kSize;
  info.image_height = kSize;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(kSize * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < kSize; ++x)
      for (int c = 0; c < 3; ++c) row[static_cast<size_t>(x) * 3 + c] = Channel(x, y, c);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string MakeTga() {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(kSize & 0xFF);
  out[13] = static_cast<char>(kSize >> 8);
  out[14] = static_cast<char>(kSize & 0xFF);
  out[15] = static_cast<char>(kSize >> 8);
  out[16] = 24;
  out.reserve(18 + kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const char height = static_cast<char>(((x / 16 + y / 16) & 1) ? 200 : 60);
      out.append(3, height);
    }
  return out;
}

// The generated files, in a folder that goes away at exit.
struct TFiles {
  std::string Folder;
  std::string Jpeg;
  std::string Tga;
  TFiles() {
    char name[] = "/tmp/ketrel2-bench-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    Folder = std::string(name) + "/";
    Jpeg = Folder + "colour.jpg";
    Tga = Folder + "bump.tga";
    WriteFile(Jpeg, MakeJpeg());
    WriteFile(Tga, MakeTga());
  }
  ~TFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

const TFiles& Files() {
  static TFiles files;
  return files;
}

// A hidden window with a current GL context and the entry points loaded,
// made once; null when there is no display.
struct TContext {
  SDL_Window* Window = nullptr;
  SDL_GLContext Context = nullptr;
  bool Ok = false;
  TContext() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!Window) return;
    Context = SDL_GL_CreateContext(Window);
    if (!Context) return;
    Ok = LoadGlLibraries(kGlLibraryName, kGluLibraryName) && ResolveCoreEntryPoints() && ResolveExtensionEntryPoints();
  }
};

bool HaveContext(benchmark::State& state) {
  static TContext context;
  if (!context.Ok) state.SkipWithError("no OpenGL context (run under tools/xvfb.sh)");
  return context.Ok;
}

void BM_Decode(benchmark::State& state) {
  const TFiles& files = Files();
  for (auto _ : state) {
    TglBitmap2D image;
    image.LoadFromFile(files.Jpeg);
    benchmark::DoNotOptimize(image.Pixels().data());
  }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state) {
  const TFiles& files = Files();
  for (auto _ : state) {
    // An RGB base of the colour texture's size; how it was made does not
    // matter to the merge.
    state.PauseTiming();
    TglBitmap2D image;
    image.MakeWhite(kSize, kSize);
    state.ResumeTiming();
    image.AddAlphaFromFile(files.Tga);
    image.FlipVertically();
    benchmark::DoNotOptimize(image.Pixels().data());
  }
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

void BM_Upload(benchmark::State& state) {
  if (!HaveContext(state)) return;
  const TFiles& files = Files();
  for (auto _ : state) {
    state.PauseTiming();
    auto image = std::make_unique<TglBitmap2D>();
    image->LoadFromFile(files.Jpeg);
    image->AddAlphaFromFile(files.Tga);
    image->FlipVertically();
    image->SetMipMap(true);
    state.ResumeTiming();
    image->GenTexture();
    gl.Finish();
    state.PauseTiming();
    GLuint name = image->TextureName();
    gl.DeleteTextures(1, &name);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond);

void BM_LoadTexture(benchmark::State& state) {
  if (!HaveContext(state)) return;
  const TFiles& files = Files();
  for (auto _ : state) {
    TAll3dsMesh model;
    model.TexturePath = files.Folder;
    T3dsMaterial& material = *model.CreateMaterial();
    material.HasTexture = material.HasBumpMap = true;
    material.TextureName = "colour.jpg";
    material.BumpMapName = "bump.tga";
    LoadTexture(material);
    gl.Finish();
  }
}
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
