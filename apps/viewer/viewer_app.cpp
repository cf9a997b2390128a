// The viewer's start and end: parse, load without GL, open the window (or a
// hidden one, on the offscreen driver when there is no display), build the
// textures, then run the loop or write one frame as PNG. The model is freed
// while the context is still current, so its textures are deleted with it.
#include "apps/viewer/viewer_app.h"

#include <cstdio>
#include <cstdlib>  // std::getenv
#include <exception>
#include <filesystem>  // is_directory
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
#include "apps/viewer/file_watch.h"
#include "apps/viewer/viewer_keys.h"
#include "apps/viewer/viewer_options.h"
#include "apps/viewer/viewer_session.h"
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
// installed (there is no context yet). The load's warnings go to standard
// error; a failure leaves the library's message in `error`.
bool LoadFile(const std::string& fileName, size_t animation, TAll3dsMesh& model, TLoadedFile& loaded,
              std::string& error) {
  try {
    loaded = OpenModelFile(kProgram, fileName, model, false, animation);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

int Show(const TViewerOptions& options, const std::vector<std::string>& files, std::unique_ptr<TAll3dsMesh> first,
         const TLoadedFile& firstLoaded, const std::string& firstProblem) {
  const bool screenshot = !options.Screenshot.empty();
  const bool benchmark = options.BenchmarkFrames > 0;
  TViewerWindowRequest request;
  // The first file is loaded already (or known not to load): the window
  // opens with its caption.
  request.Caption = ViewerCaption(0, static_cast<int>(files.size()), files.front(), first.get(), firstLoaded,
                                  firstProblem);
  request.Width = options.Width;
  request.Height = options.Height;
  request.Samples = options.Samples;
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

  int status = 0;
  {
    // The first file may be loaded already (before the window opened).
    TViewerSession session(
        files, SettingsFrom(options),
        [&](const std::string& file, TLoadedFile& loaded, std::string& why) -> std::unique_ptr<TAll3dsMesh> {
          if (first) {
            loaded = firstLoaded;
            return std::move(first);
          }
          auto model = std::make_unique<TAll3dsMesh>();
          if (!LoadFile(file, options.Animation, *model, loaded, why)) return nullptr;
          return model;
        });
    const bool loaded = session.Show(0);
    window.SetCaption(session.Caption());
    if (!loaded && (screenshot || benchmark || files.size() == 1)) {
      status = 1;  // the reason is on standard error already
    } else if (benchmark) {
      TViewerScene& scene = session.Scene();
      const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
      const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
      const char* draw = options.Draw == TDrawPath::Triangles ? "triangles"
                         : BufferObjectsAvailable()           ? "arrays (buffer objects)"
                                                              : "arrays (client memory)";
      std::printf("%s: %s: %d triangles, %dx%d, draw %s, shadows %s (%zu casters), samples %d, %s, OpenGL %s\n",
                  kProgram, BaseName(options.File).c_str(), TriangleCount(session.Model()), window.Width(),
                  window.Height(), draw, options.Shadows ? "on" : "off", scene.Casters().size(), options.Samples,
                  renderer != nullptr ? renderer : "unknown", version != nullptr ? version : "unknown");
      const TViewerWindow::TBenchmarkResult result = window.Benchmark(scene, options.BenchmarkFrames);
      const double rate = result.Seconds > 0 ? result.Frames / result.Seconds : 0.0;
      std::printf("frames %d seconds %.6f fps %.2f\n", result.Frames, result.Seconds, rate);
      std::fflush(stdout);
    } else if (!screenshot) {
      // Page Down / Page Up go through the files, R (and --watch) loads the
      // shown one again.
      TFileWatch watch;
      auto startWatch = [&]() {
        std::string why;
        if (options.Watch && !watch.Watch(session.File(), why))
          std::fprintf(stderr, "%s: %s\n", kProgram, PrintableText(why).c_str());
      };
      startWatch();
      auto shown = [&]() {
        window.SetScene(session.Scene());
        window.SetCaption(session.Caption());
      };
      window.KeyHook = [&](int key) {
        if (key == VK_NEXT || key == VK_PRIOR) {
          if (session.Count() < 2) return false;
          if (key == VK_NEXT) session.Next();
          else session.Previous();
          // Watched before the caption says which file is shown: a change
          // made once the caption is there is seen.
          startWatch();
          shown();
          return true;
        }
        if (key == 'R') {
          if (session.Reload()) shown();
          return true;
        }
        return false;
      };
      if (options.Watch)
        window.IdleHook = [&]() {
          if (!watch.Changed()) return false;
          if (session.Reload()) shown();
          return true;
        };
      status = window.Run(session.Scene());
    } else {
      TPicture picture;
      picture.Width = window.Width();
      picture.Height = window.Height();
      picture.Pixels = window.RenderAndRead(session.Scene(), error);
      picture.HasAlpha = true;
      if (picture.Pixels.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, PrintableText(error).c_str());
        status = 1;
      } else {
        if (options.Background[3] >= 1.0f) {
          // An opaque background: an RGB file, as before.
          size_t to = 0;
          for (size_t from = 0; from < picture.Pixels.size(); from += 4)
            for (size_t k = 0; k < 3; ++k) picture.Pixels[to++] = picture.Pixels[from + k];
          picture.Pixels.resize(to);
          picture.HasAlpha = false;
        }
        // Written under the name as given, through the same temporary file
        // and rename as the other writers: a failure leaves no partial
        // picture and an existing one as it was. Only the message escapes it.
        try {
          WriteFileSafely(options.Screenshot, EncodePng(picture));
        } catch (const TException& failure) {
          std::fprintf(stderr, "%s: %s\n", kProgram, PrintableText(failure.what()).c_str());
          status = 1;
        } catch (const std::exception& failure) {
          std::fprintf(stderr, "%s: %s: %s\n", kProgram, PrintableText(options.Screenshot).c_str(),
                       PrintableText(failure.what()).c_str());
          status = 1;
        }
      }
    }
    window.KeyHook = nullptr;
    window.IdleHook = nullptr;
  }  // the scene and the model (with its textures) go while the context is current
  window.Close();
  return status;
}

}  // namespace

int RunViewer(int argc, char** argv) {
  UseBinaryStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TViewerOptions options;
  std::string error;
  if (!ParseViewerOptions(arguments, options, error)) {
    return ReportUsageError(kProgram, error, kViewerUsage);
  }
  if (options.Help) {
    std::printf("%s\nkeys and mouse:\n%s", kViewerUsage, KeyListText(2, 21).c_str());
    return 0;
  }
  const bool oneFile = !options.Screenshot.empty() || options.BenchmarkFrames > 0;
  std::error_code notFolder;
  if (oneFile && std::filesystem::is_directory(options.File, notFolder))
    return ReportUsageError(kProgram, std::string(options.Screenshot.empty() ? "--benchmark" : "--screenshot") +
                                          " takes one file, not a folder (" + options.File + ")",
                            kViewerUsage);
  std::vector<std::string> files = FilesToShow(options.Files, error);
  if (!error.empty()) {
    SayOnStandardError(kProgram, error);
    return 1;
  }
  if (files.empty()) {
    SayOnStandardError(kProgram, "no model or skeleton files (.txt, .3ds, .bin, .bvh, .glb, .gltf) in " + options.File);
    return 1;
  }
  // The first file is loaded before any window opens. Alone, a file that
  // does not load ends the run without one; among others it is shown empty
  // (the session loads it again and reports it).
  auto first = std::make_unique<TAll3dsMesh>();
  TLoadedFile firstLoaded;
  std::string firstProblem;
  if (!LoadFile(files.front(), options.Animation, *first, firstLoaded, firstProblem)) {
    first.reset();
    if (files.size() == 1) {
      SayOnStandardError(kProgram, AboutFile(files.front(), firstProblem));
      return 1;
    }
  }
  return Show(options, files, std::move(first), firstLoaded, firstProblem);
}

}  // namespace ketrel2
