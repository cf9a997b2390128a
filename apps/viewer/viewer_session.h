// The files a viewer run shows and the one shown now: the list (files and
// the model files found in folders named on the command line), loading a
// file with its textures into a scene set up as the options ask, going to
// the next or the previous file, and loading the shown file again with the
// camera kept. Needs a current GL context for everything but the list.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/viewer/camera_views.h"
#include "apps/viewer/viewer_options.h"
#include "ketrel2/model/file_content.h"

namespace ketrel2 {

class TAll3dsMesh;
class TViewerScene;

// What every scene of the run starts with.
struct TSceneSettings {
  TDrawPath Draw = TDrawPath::Arrays;
  bool HasUpAxis = false;
  TUpAxis Up = TUpAxis::Z;
  bool Shadows = true;
  double Ambient = 1.0;
  float Background[4] = {0.16f, 0.18f, 0.22f, 1.0f};
  bool Grid = false;
  bool Axes = false;
  double Azimuth = 35, Elevation = 30, Distance = 0;  // the camera's home view
  std::string TextureFolder;
  bool HasFrame = false;
  double Frame = 0;
  double FramesPerSecond = 0;
  bool Play = true;  // play the key frames from the start (a window)
};
TSceneSettings SettingsFrom(const TViewerOptions& options);

// The operands as files to show: a folder gives the files in it whose
// content the library reads (told by their first bytes, whatever their
// names, as the loads tell them; in byte order of the names; not its
// sub-folders); a file is taken as named. `error` names a folder that
// cannot be read.
std::vector<std::string> FilesToShow(const std::vector<std::string>& operands, std::string& error);

// The caption of file `index` of `count`: "ketrel2-view - NAME - T
// triangles" and what the file lacks ("- holds no meshes", "- holds no key
// frames", from the load's warnings), " - I/N" after the program's name
// when there are several files, and "not loaded: PROBLEM" instead of the
// triangles when `model` is null or empty and there is a problem.
std::string ViewerCaption(int index, int count, const std::string& file, const TAll3dsMesh* model,
                          const TLoadedFile& loaded, const std::string& problem);

class TViewerSession {
 public:
  // Loads a file, with what the load found in `loaded`; null with `error`
  // set (the library's message) when it does not load. The model has no
  // textures yet.
  using TLoader =
      std::function<std::unique_ptr<TAll3dsMesh>(const std::string& file, TLoadedFile& loaded, std::string& error)>;

  TViewerSession(std::vector<std::string> files, TSceneSettings settings, TLoader loader);
  ~TViewerSession();

  // Shows file `index` (wrapping around the list): loads it, builds its
  // textures and a scene. A file that does not load shows an empty scene,
  // and the caption says why. Carries the display toggles (shadows,
  // wireframe, grid, axes, key list) over from the scene before. False
  // when the file did not load.
  bool Show(int index);
  bool Next() { return Show(index_ + 1); }
  bool Previous() { return Show(index_ - 1); }
  // Loads the shown file again, keeping the camera where it stands and the
  // toggles. When the file no longer loads the scene shown stays, and
  // Problem() says why. False then.
  bool Reload();

  TViewerScene& Scene() { return *scene_; }
  TAll3dsMesh& Model() { return *model_; }
  int Index() const { return index_; }
  int Count() const { return static_cast<int>(files_.size()); }
  const std::string& File() const { return files_[static_cast<size_t>(index_)]; }
  // The caption: "ketrel2-view - NAME - T triangles", with " - I/N" after
  // the program's name when there are several files, and the problem
  // instead of the triangles when the file did not load.
  std::string Caption() const;
  // What went wrong at the last Show or Reload ("" when nothing did).
  const std::string& Problem() const { return problem_; }

 private:
  bool LoadInto(std::unique_ptr<TAll3dsMesh>& model, TLoadedFile& loaded, std::unique_ptr<TViewerScene>& scene);

  std::vector<std::string> files_;
  TSceneSettings settings_;
  TLoader loader_;
  int index_ = 0;
  std::unique_ptr<TAll3dsMesh> model_;
  TLoadedFile loaded_;                   // what the shown model's load found
  std::unique_ptr<TViewerScene> scene_;  // goes before its model
  std::string problem_;
};

}  // namespace ketrel2
