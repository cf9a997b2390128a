// Stand-in until the binary model loader is written: loads nothing.
#include "model/model.h"
#include "platform/stream.h"

void TAll3dsMesh::LoadBinFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  LoadBinFromStream(stream);
}
void TAll3dsMesh::LoadBinFromStream(TStream&) {}
