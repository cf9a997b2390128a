// Stand-in until the scene is written: the entry points draw nothing.
#include "app/glapp.h"

#include "model/model.h"

void SetupScene() {}
void RenderFrame() {}
void ReleaseScene() {}
void SceneTimerHook() {}
void SceneKeysHook() {}
void SceneFrameHook1() {}
void SceneFrameHook2() {}
TAll3dsMesh* SceneModel() { return nullptr; }
