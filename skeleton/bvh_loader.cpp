// Stand-in until the BVH loader is written: loads nothing.
#include "platform/stream.h"
#include "skeleton/skeleton.h"

void TSkeleton::LoadBvhFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  LoadBvhFromStream(stream);
}
void TSkeleton::LoadBvhFromStream(TStream&) {}
