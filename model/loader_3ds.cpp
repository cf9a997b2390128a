// Stand-in until the 3DS chunk loader is written: loads nothing.
#include "model/model.h"
#include "platform/stream.h"

void TAll3dsMesh::Load3dsFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  Load3dsFromStream(stream);
}
void TAll3dsMesh::Load3dsFromStream(TStream&) {}
