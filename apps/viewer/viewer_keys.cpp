// The list of keys and gestures.
#include "apps/viewer/viewer_keys.h"

namespace ketrel2 {

// Keeps the key help as one static table, built on the first call, and formats it as aligned text.
// KeyListText reads the same table, so a row added there shows up in the text too.
const std::vector<TKeyHelp>& ViewerKeys() {
  static const std::vector<TKeyHelp> keys = {
      {"Left drag", "turn the model"},
      {"Right/middle drag", "move the model"},
      {"Wheel", "come closer or go back"},
      {"F", "frame the model (the start view)"},
      {"1 2 3 4 5 6 0", "front, back, left, right, top, bottom, iso view"},
      {"G", "ground grid on or off"},
      {"A", "axes on or off"},
      {"S", "shadows on or off"},
      {"W", "wireframe on or off"},
      {"L", "light circling on or off"},
      {"Space", "play or pause the key frames"},
      {"Left / Right", "one key frame back / on"},
      {"Home", "rest pose"},
      {"B", "bones on or off"},
      {"Page Down / Up", "next / previous file"},
      {"R", "load the file again"},
      {"H", "this list on or off"},
      {"Esc", "quit"},
  };
  return keys;
}

std::string KeyListText(int indent, int keyWidth) {
  std::string text;
  for (const TKeyHelp& key : ViewerKeys()) {
    std::string line(static_cast<size_t>(indent), ' ');
    line += key.Keys;
    // With an indent of 2 and a width of 21 the descriptions start after 23 characters: "Space"
    // fills 7 and gets 16 spaces. Keys that fill the column or overrun it get two spaces instead,
    // so they never touch their description.
    if (static_cast<int>(line.size()) < indent + keyWidth) line.resize(static_cast<size_t>(indent + keyWidth), ' ');
    else line += "  ";
    text += line + key.Does + "\n";
  }
  return text;
}

}  // namespace ketrel2
