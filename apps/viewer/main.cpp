// ketrel2-view [OPTIONS] FILE: looks at a model with the demo's materials,
// lighting, bump mapping and stencil shadows (the program is viewer/).
#include "apps/viewer/viewer_app.h"

using namespace ketrel2;

int main(int argc, char** argv) { return RunViewer(argc, argv); }
