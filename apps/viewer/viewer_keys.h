// The viewer's keys and mouse gestures, listed once: for --help and for the
// list H shows over the picture.
#pragma once

#include <string>
#include <vector>

namespace ketrel2 {

struct TKeyHelp {
  const char* Keys;
  const char* Does;
};

const std::vector<TKeyHelp>& ViewerKeys();

// The list as lines of text, the keys in a column `keyWidth` wide after
// `indent` spaces.
std::string KeyListText(int indent, int keyWidth);

}  // namespace ketrel2
