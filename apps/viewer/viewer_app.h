// The ketrel2-view program: options, loading, the window or the screenshot.
//
// Exit status: 0 after a normal end or a written screenshot; 1 when the
// file does not load (the library's message is printed and no window
// opens), when its name has no extension the library reads (nothing was
// loaded), or when no window, context or screenshot could be made; 2 for
// usage errors.
#pragma once

namespace ketrel2 {

int RunViewer(int argc, char** argv);

}  // namespace ketrel2
