// The viewer's list of files and the scene of the one shown.
#include "apps/viewer/viewer_session.h"

#include <algorithm>  // std::sort
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "apps/common/messages.h"
#include "apps/common/model_file.h"
#include "apps/common/up_axis_option.h"
#include "apps/viewer/viewer_scene.h"
#include "apps/viewer/viewer_textures.h"
#include "ketrel2/io/printable.h"
#include "ketrel2/io/stream.h"  // FileExtension
#include "ketrel2/io/texture_search.h"
#include "ketrel2/model/model.h"

namespace ketrel2 {

namespace {

// The display toggles a user set, from the scene shown to the next one.
void CarryToggles(const TViewerScene& from, TViewerScene& to) {
  to.SetShadows(from.Shadows());
  // Shadows, grid and axes have setters, but wireframe, the key list and circling can only be
  // flipped, so each is flipped only where the two scenes differ; an unconditional flip would turn
  // a matching state into its opposite.
  if (from.Wireframe() != to.Wireframe()) to.ToggleWireframe();
  to.SetGrid(from.Grid());
  to.SetAxes(from.Axes());
  if (from.KeyList() != to.KeyList()) to.ToggleKeyList();
  if (from.LightCircling() != to.LightCircling()) to.ToggleLightCircling();
}

std::string BaseName(const std::string& fileName) {
  // Either separator ends the folder part, so "a/b\c.3ds" gives "c.3ds"; a name with no separator
  // comes back whole.
  const size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Counts over the whole mesh list, passing over null and empty entries. The division is made per
// mesh, so leftover indices are not pooled: two meshes of 8 indices count 2 + 2 triangles, not 5.
long TriangleCount(const TAll3dsMesh& model) {
  long total = 0;
  for (const T3dsMesh* mesh : model.Meshes)
    if (mesh != nullptr && mesh->NumIndices > 0) total += mesh->NumIndices / 3;
  return total;
}

}  // namespace

TSceneSettings SettingsFrom(const TViewerOptions& options) {
  TSceneSettings s;
  s.Draw = options.Draw;
  s.HasUpAxis = options.HasUpAxis;
  s.Up = options.Up;
  s.Shadows = options.Shadows;
  s.Ambient = options.Ambient;
  for (int i = 0; i < 4; ++i) s.Background[i] = options.Background[i];
  s.Grid = options.Grid;
  s.Axes = options.Axes;
  const TViewAngles view = AnglesOf(options.View);
  // Each angle given by itself replaces only its own half of the named view; the other half still
  // comes from the view.
  s.Azimuth = options.HasAzimuth ? options.Azimuth : view.Azimuth;
  s.Elevation = options.HasElevation ? options.Elevation : view.Elevation;
  s.Distance = options.Distance;
  s.TextureFolder = options.TextureFolder;
  s.HasFrame = options.HasFrame;
  s.Frame = options.Frame;
  s.FramesPerSecond = options.FramesPerSecond;
  // A screenshot or benchmark run does not start the key frames by itself.
  s.Play = options.Screenshot.empty() && options.BenchmarkFrames == 0;
  return s;
}

std::vector<std::string> FilesToShow(const std::vector<std::string>& operands, std::string& error) {
  std::vector<std::string> files;
  for (const std::string& operand : operands) {
    std::error_code failed;
    // With an error code this does not throw, and a path that does not exist counts as no
    // directory. It stays in the list as a file, and its load then reports the problem.
    if (!std::filesystem::is_directory(operand, failed)) {
      files.push_back(operand);
      continue;
    }
    std::vector<std::string> found;
    std::filesystem::directory_iterator entries(operand, failed);
    // One unreadable folder gives up the whole list, including the files gathered from earlier
    // operands.
    if (failed) {
      error = operand + ": " + failed.message();
      return {};
    }
    for (const auto& entry : entries) {
      std::error_code kind;
      // An entry whose kind cannot be read is skipped like a sub-folder, without an error.
      if (!entry.is_regular_file(kind)) continue;
      const std::string name = entry.path().filename().string();
      if (!HoldsModelContent(entry.path().string())) continue;
      found.push_back((std::filesystem::path(operand) / name).string());
    }
    // Directory iteration has no promised order. Sorting each folder's files apart keeps the
    // operands' own order: "z.3ds" followed by a folder d holding b and a gives z.3ds, d/a, d/b.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

TViewerSession::TViewerSession(std::vector<std::string> files, TSceneSettings settings, TLoader loader)
    : files_(std::move(files)), settings_(std::move(settings)), loader_(std::move(loader)) {
  // One empty name keeps Count() at 1 or more, which the remainder in Show and the indexing in
  // File() depend on.
  if (files_.empty()) files_.push_back("");
}

TViewerSession::~TViewerSession() {
  scene_.reset();  // the scene's buffers and then the model's textures, while the context is current
  model_.reset();
}

// Builds everything into the caller's pointers and leaves model_, loaded_ and scene_ alone, so the
// caller can still throw the result away; of the session's state only problem_ changes. A failed
// load still yields an empty model with a working scene.
bool TViewerSession::LoadInto(std::unique_ptr<TAll3dsMesh>& model, TLoadedFile& found,
                              std::unique_ptr<TViewerScene>& scene) {
  const std::string& file = File();
  std::string error;
  found = TLoadedFile{};
  model = loader_(file, found, error);
  const bool loaded = model != nullptr;
  if (!loaded) {
    problem_ = error;
    model = std::make_unique<TAll3dsMesh>();
  } else {
    problem_.clear();
    // The textures, now that there is a context: the same step the loaders
    // take at the end of a load, with the viewer's builder.
    const std::vector<std::string> extra =
        settings_.TextureFolder.empty() ? std::vector<std::string>{} : std::vector<std::string>{settings_.TextureFolder};
    TViewerTextureBuilder builder(TextureFoldersFor(file, extra));
    // The builder lives on this stack frame, so the model's pointer to it is cleared again right
    // after the textures are built.
    model->TextureBuilder = &builder;
    model->LoadTextures();
    model->TextureBuilder = nullptr;
    // One line for each map and reason, however many materials it befell.
    for (const TTextureProblem& p : builder.Problems()) {
      const std::string others =
          p.OtherMaterials > 0 ? " (and " + std::to_string(p.OtherMaterials) + " more materials)" : "";
      std::fprintf(stderr, "ketrel2-view: material %s%s: texture %s: %s; drawn without it\n",
                   PrintableText(p.Material).c_str(), others.c_str(), PrintableText(p.Map).c_str(),
                   PrintableText(p.Reason).c_str());
    }
  }
  // Motion captures stand on y; models, like the demo's, on z.
  const TUpAxis up = UpAxisFor(settings_.HasUpAxis ? std::optional<TUpAxis>(settings_.Up) : std::nullopt, found.Kind);
  // A model far larger or smaller than the viewer's working range is
  // scaled into it first (3DS files get their normals from the faces).
  if (loaded) BringToViewingSize(*model, FileExtension(file) == ".3ds");
  // The model must have its final size by now: the constructor frames its box and may lay out the
  // drawing arrays from it.
  scene = std::make_unique<TViewerScene>(*model, settings_.Draw, up, settings_.Shadows);
  TViewerScene& s = *scene;
  if (s.NonFiniteTriangles() > 0)
    std::fprintf(stderr, "ketrel2-view: %s: %lld triangles with corners that are not finite numbers are left out of the framing\n",
                 PrintableText(file).c_str(), static_cast<long long>(s.NonFiniteTriangles()));
  s.SetShadows(settings_.Shadows);
  s.SetAmbient(settings_.Ambient);
  s.SetBackground(settings_.Background[0], settings_.Background[1], settings_.Background[2], settings_.Background[3]);
  s.SetGrid(settings_.Grid);
  s.SetAxes(settings_.Axes);
  s.Camera.SetHomeView(settings_.Azimuth, settings_.Elevation, settings_.Distance);
  s.SetUp();
  if (loaded && (settings_.HasFrame || settings_.FramesPerSecond > 0) && !s.Animation.HasKeys())
    std::fprintf(stderr, "ketrel2-view: %s has no key frames to show; --frame and --fps do nothing\n",
                 PrintableText(file).c_str());
  if (settings_.FramesPerSecond > 0) s.Animation.SetFramesPerSecond(settings_.FramesPerSecond);
  // A requested frame wins over playing: Play is not called then, even when the settings ask for
  // it.
  if (settings_.HasFrame) s.Animation.ShowFrame(settings_.Frame);
  else if (settings_.Play) s.Animation.Play();
  if (!loaded) SayOnStandardError("ketrel2-view", AboutFile(file, problem_));
  return loaded;
}

bool TViewerSession::Show(int index) {
  const int count = Count();
  // The remainder of a negative number is negative in C++, hence the added count: with 3 files, -1
  // gives (-1 + 3) % 3 = 2, and 3 gives 0. The index must be set before LoadInto, which reads the
  // name through File().
  index_ = ((index % count) + count) % count;
  std::unique_ptr<TAll3dsMesh> model;
  TLoadedFile found;
  std::unique_ptr<TViewerScene> scene;
  const bool loaded = LoadInto(model, found, scene);
  // The user's toggles override the settings LoadInto applied. The camera is not carried over, so
  // the new model starts from the home view.
  if (scene_) CarryToggles(*scene_, *scene);
  // The old scene refers to the old model and must go before model_ is replaced. The new scene's
  // reference survives the move, since only the pointer changes hands.
  scene_.reset();
  model_ = std::move(model);
  loaded_ = std::move(found);
  scene_ = std::move(scene);
  return loaded;
}

bool TViewerSession::Reload() {
  std::unique_ptr<TAll3dsMesh> model;
  TLoadedFile found;
  std::unique_ptr<TViewerScene> scene;
  if (!LoadInto(model, found, scene) && scene_) {
    // The scene shown stays; the new one (and its empty model) go.
    const std::string why = problem_;
    scene.reset();
    model.reset();
    problem_ = why;
    return false;
  }
  if (scene_) {
    // Comes after LoadInto has set the new camera's home view, so the placement shown before the
    // reload prevails.
    scene->Camera.Place(scene_->Camera.Placement());
    CarryToggles(*scene_, *scene);
  }
  scene_.reset();
  model_ = std::move(model);
  loaded_ = std::move(found);
  scene_ = std::move(scene);
  return true;
}

std::string ViewerCaption(int index, int count, const std::string& file, const TAll3dsMesh* model,
                          const TLoadedFile& loaded, const std::string& problem) {
  std::string caption = "ketrel2-view";
  if (count > 1) caption += " - " + std::to_string(index + 1) + "/" + std::to_string(count);
  caption += " - " + BaseName(file) + " - ";
  // Tells a failed Show from a failed Reload. The first leaves an empty model, so the problem is
  // shown; the second keeps the old model, so its triangles are still counted although there is a
  // problem.
  const bool empty = model == nullptr || (model->Meshes.empty() && model->Skeletons.empty());
  if (!problem.empty() && empty) return PrintableText(caption + "not loaded: " + problem);
  caption += std::to_string(model ? TriangleCount(*model) : 0) + " triangles";
  // What the file lacks, as the load's warnings say it: "FILE holds no ...".
  const std::string lacks = file + " holds no ";
  // The cut drops the file name and the space after it: for "a.bvh", "a.bvh holds no meshes" is
  // cut at 6 and adds " - holds no meshes". Other warnings stay out of the caption.
  for (const std::string& warning : loaded.Warnings)
    if (warning.starts_with(lacks)) caption += " - " + warning.substr(file.size() + 1);
  return PrintableText(caption);
}

std::string TViewerSession::Caption() const {
  // Before the first Show the model is null, which gives a count of 0 triangles.
  return ViewerCaption(index_, Count(), File(), model_.get(), loaded_, problem_);
}

}  // namespace ketrel2
