// The text model loader reads plain data lines on a quick route and hands
// everything else to the general field splitter. Both must agree: the
// bytes become the fields of a vertex line and of a triangle line, loaded
// once with a plain first field (quick route) and once with a quoted one
// (general route); values or error texts that differ abort.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace {

std::string Load(const std::string& firstField, const std::string& fields) {
  std::string text = "Meshes: 1\n\"M\" x -1\n1\n" + firstField + fields + "\n1\n0 0 1\n1\n" + firstField + fields +
                     "\nend\n";
  TAll3dsMesh model;
  TMemoryStream stream(text);
  try {
    model.LoadTextFromStream(stream);
  } catch (const TException& error) {
    return error.what();
  }
  const T3dsMesh& mesh = *model.Meshes[0];
  char out[256];
  std::snprintf(out, sizeof out, "%a %a %a %a %a %d %u %u %u %u %u %u", mesh.Vertices[0].x, mesh.Vertices[0].y,
                mesh.Vertices[0].z, mesh.TexCoords[0].U, mesh.TexCoords[0].V, mesh.VertexBones[0], mesh.Indices[0],
                mesh.Indices[1], mesh.Indices[2], mesh.NormalIndices[0], mesh.NormalIndices[1], mesh.NormalIndices[2]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fields(reinterpret_cast<const char*>(data), size);
  for (char& c : fields)
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';  // one line
  std::string quick = Load("0 ", fields);
  std::string general = Load("\"0\" ", fields);
  if (quick != general) {
    std::fprintf(stderr, "routes differ:\n  %s\n  %s\n", quick.c_str(), general.c_str());
    std::abort();
  }
  return 0;
}
