// Stand-in until the text skeleton loader is written: loads nothing.
#include "platform/stream.h"
#include "skeleton/skeleton.h"

void TSkeleton::LoadTextFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  LoadTextFromStream(stream);
}
void TSkeleton::LoadTextFromStream(TStream&) {}
