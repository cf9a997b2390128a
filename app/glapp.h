// The scene: fixed OpenGL state and light 0, the model, the passes of every
// frame, and the four hooks the main loop runs.
#pragma once

#include "math/glmath.h"

class TAll3dsMesh;

void SetupScene();
void RenderFrame();
void ReleaseScene();
void SceneTimerHook();
void SceneKeysHook();
void SceneFrameHook1();
void SceneFrameHook2();

// The model shown (null before SetupScene and after ReleaseScene).
TAll3dsMesh* SceneModel();
