// The viewer's start and end: parse, load without GL, open the window (or a
// hidden one, on the offscreen driver when there is no display), build the
// textures, then run the loop or write one frame as PNG. The model is freed
// while the context is still current, so its textures are deleted with it.
#include "apps/viewer/viewer_app.h"

#include <cstdio>
#include <cstdlib>  // std::getenv
#include <exception>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "ketrel2/image/png_file.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/render/gl.h"
#include "ketrel2/io/printable.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/texture_search.h"
#include "ketrel2/skeleton/skeleton.h"
#include "apps/viewer/viewer_options.h"
#include "apps/viewer/viewer_scene.h"
#include "apps/viewer/viewer_textures.h"
#include "apps/viewer/viewer_window.h"
#include "apps/common/messages.h"
#include "apps/common/model_file.h"
#include "apps/common/up_axis_option.h"

namespace ketrel2 {

namespace {

constexpr const char* kProgram = "ketrel2-view";

std::string BaseName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

int32_t TriangleCount(const TAll3dsMesh& model) {
  int64_t total = 0;
  for (const T3dsMesh* mesh : model.Meshes)
    if (mesh != nullptr && mesh->NumIndices > 0) total += mesh->NumIndices / 3;
  return static_cast<int32_t>(total);
}

// No X or Wayland display and no driver asked for: the offscreen driver.
bool NoDisplay() {
  auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER");
}

// Loads the file by its content without building textures: no builder is
// installed (there is no context yet). What the load noticed goes to
// standard error.
bool LoadFile(const std::string& fileName, size_t animation, TAll3dsMesh& model, TLoadedFile& loaded) {
  try {
    loaded = OpenModelFile(kProgram, fileName, model, false, animation);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s: out of memory\n", kProgram, PrintableText(fileName).c_str());
    return false;
  } catch (const std::exception& error) {
    SayOnStandardError(kProgram, AboutFile(fileName, error.what()));
    return false;
  }
  return true;
}

// "ketrel2-view - NAME - N triangles", and what the file lacks: "- holds no
// meshes", "- holds no key frames" (the load's notices about the file).
std::string Caption(const TViewerOptions& options, const TAll3dsMesh& model, const TLoadedFile& loaded) {
  std::string caption = std::string(kProgram) + " - " + BaseName(options.File) + " - " +
                        std::to_string(TriangleCount(model)) + " triangles";
  const std::string lacks = options.File + " holds no ";
  for (const std::string& warning : loaded.Warnings)
    if (warning.starts_with(lacks)) caption += " - " + warning.substr(options.File.size() + 1);
  return caption;
}

int Show(const TViewerOptions& options, std::unique_ptr<TAll3dsMesh> model, const TLoadedFile& loaded) {
  const bool screenshot = !options.Screenshot.empty();
  const bool benchmark = options.BenchmarkFrames > 0;
  TViewerWindowRequest request;
  request.Caption = Caption(options, *model, loaded);
  request.Width = options.Width;
  request.Height = options.Height;
  // A benchmark runs in a window where there is a display, else offscreen.
  request.Offscreen = (screenshot || benchmark) && NoDisplay();
  request.Shown = !screenshot && !request.Offscreen;

  TViewerWindow window;
  std::string error;
  bool opened = window.Open(request, error);
  // A display that is named but cannot be reached (a stale DISPLAY in a
  // batch job) need not stop a screenshot: it is drawn offscreen instead.
  if (!opened && screenshot && !request.Offscreen) {
    request.Offscreen = true;
    opened = window.Open(request, error);
  }
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", kProgram, PrintableText(error).c_str());
    return 1;
  }
  // The textures, now that there is a context: the same step the loaders
  // take at the end of a load, with the viewer's builder.
  const std::vector<std::string> extra =
      options.TextureFolder.empty() ? std::vector<std::string>{} : std::vector<std::string>{options.TextureFolder};
  TViewerTextureBuilder builder(TextureFoldersFor(options.File, extra));
  model->TextureBuilder = &builder;
  model->LoadTextures();
  model->TextureBuilder = nullptr;
  // One line for each map and reason, however many materials it befell.
  for (const TTextureProblem& problem : builder.Problems()) {
    const std::string others =
        problem.OtherMaterials > 0 ? " (and " + std::to_string(problem.OtherMaterials) + " more materials)" : "";
    std::fprintf(stderr, "%s: material %s%s: texture %s: %s; drawn without it\n", kProgram,
                 PrintableText(problem.Material).c_str(), others.c_str(), PrintableText(problem.Map).c_str(),
                 PrintableText(problem.Reason).c_str());
  }

  int status = 0;
  {
    // Motion captures stand on y; models, like the demo's, on z.
    const TUpAxis up = UpAxisFor(options.HasUpAxis ? std::optional<TUpAxis>(options.Up) : std::nullopt, loaded.Kind);
    BringToViewingSize(*model, FileExtension(options.File) == ".3ds");
    TViewerScene scene(*model, options.Draw, up);
    if (scene.NonFiniteTriangles() > 0)
      std::fprintf(stderr, "%s: %s: %lld triangles with corners that are not finite numbers are left out of the framing\n",
                   kProgram, PrintableText(options.File).c_str(), static_cast<long long>(scene.NonFiniteTriangles()));
    scene.SetShadows(options.Shadows);
    scene.SetUp();
    if ((options.HasFrame || options.FramesPerSecond > 0) && !scene.Animation.HasKeys())
      std::fprintf(stderr, "%s: %s has no key frames to show; --frame and --fps do nothing\n", kProgram,
                   PrintableText(options.File).c_str());
    if (options.FramesPerSecond > 0) scene.Animation.SetFramesPerSecond(options.FramesPerSecond);
    if (options.HasFrame) scene.Animation.ShowFrame(options.Frame);
    else if (!screenshot && !benchmark) scene.Animation.Play();
    if (benchmark) {
      const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
      const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
      const char* draw = options.Draw == TDrawPath::Triangles ? "triangles"
                         : BufferObjectsAvailable()           ? "arrays (buffer objects)"
                                                              : "arrays (client memory)";
      std::printf("%s: %s: %d triangles, %dx%d, draw %s, shadows %s (%zu casters), %s, OpenGL %s\n", kProgram,
                  BaseName(options.File).c_str(), TriangleCount(*model), window.Width(), window.Height(), draw,
                  options.Shadows ? "on" : "off", scene.Casters().size(), renderer != nullptr ? renderer : "unknown",
                  version != nullptr ? version : "unknown");
      const TViewerWindow::TBenchmarkResult result = window.Benchmark(scene, options.BenchmarkFrames);
      const double rate = result.Seconds > 0 ? result.Frames / result.Seconds : 0.0;
      std::printf("frames %d seconds %.6f fps %.2f\n", result.Frames, result.Seconds, rate);
      std::fflush(stdout);
    } else if (!screenshot) {
      status = window.Run(scene);
    } else {
      TPicture picture;
      picture.Width = window.Width();
      picture.Height = window.Height();
      picture.Pixels = window.RenderAndRead(scene);
      // Written under the name as given, through the same temporary file
      // and rename as the other writers: a failure leaves no partial
      // picture and an existing one as it was. Only the message escapes it.
      try {
        WriteFileSafely(options.Screenshot, EncodePng(picture));
      } catch (const TException& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, PrintableText(failure.what()).c_str());
        status = 1;
      } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, PrintableText(options.Screenshot).c_str(), PrintableText(failure.what()).c_str());
        status = 1;
      }
    }
  }
  model.reset();  // textures go while the context is current
  window.Close();
  return status;
}

}  // namespace

int RunViewer(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TViewerOptions options;
  std::string error;
  if (!ParseViewerOptions(arguments, options, error)) {
    return ReportUsageError(kProgram, error, kViewerUsage);
  }
  if (options.Help) {
    std::printf("%s\n", kViewerUsage);
    return 0;
  }
  auto model = std::make_unique<TAll3dsMesh>();
  TLoadedFile loaded;
  if (!LoadFile(options.File, options.Animation, *model, loaded)) return 1;
  return Show(options, std::move(model), loaded);
}

}  // namespace ketrel2
