// The scene: fixed OpenGL state and light 0, the model, the passes of every
// frame, and the four hooks the main loop runs.
#pragma once

#include <cstdint>

namespace ketrel2 {

class TAll3dsMesh;

// Called as the last step of opening the window, with the context current:
// fixes the GL state and light 0, loads "meshes\test.txt" (textures under
// "textures\") and starts the scene timer. Load errors are not caught.
void SetupScene();
// Draws one frame into the back buffer; the caller swaps.
void RenderFrame();
// Frees the model (with its textures) while the context is still current.
void ReleaseScene();
// The hooks of the main loop; none of them changes the scene.
void SceneTimerHook();
void SceneKeysHook();
void SceneFrameHook1();
void SceneFrameHook2();

// The model shown (null before SetupScene and after ReleaseScene).
TAll3dsMesh* SceneModel();

// What the scene needs from the platform: the millisecond clock of the frame
// and the 17 ms scene timer (whose ticks the window procedure hands to
// SceneTimerHook). The window code installs them before SetupScene; tests
// install their own. Unset, the clock is the monotonic clock (milliseconds
// since boot) and no scene timer is started.
struct TScenePlatform {
  uint32_t (*TickCount)() = nullptr;
  void (*SetTimer)(uint32_t timerId, uint32_t milliseconds) = nullptr;
};
extern TScenePlatform ScenePlatform;

// Period of the scene timer (its identifier is the setting SceneTimerId).
constexpr uint32_t kSceneTimerMs = 17;

}  // namespace ketrel2
