// Stand-in until the text model loader is written: loads nothing.
#include "model/model.h"
#include "platform/stream.h"

void TAll3dsMesh::LoadTextFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  LoadTextFromStream(stream);
}
void TAll3dsMesh::LoadTextFromStream(TStream&) {}
