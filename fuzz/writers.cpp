// Fuzz target of the text model and 3DS writers: whatever model a loader
// gives (the first byte picks the 3DS, text or binary loader, the rest is
// the file), its text file and its 3DS file load again without an error into
// a consistent model, and the reloaded text model, written and read once
// more, is the same model, bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/model.h"
#include "ketrel2/model/text_loader.h"
#include "ketrel2/model/text_writer.h"
#include "ketrel2/model/writer_3ds.h"
#include "tests/support/model_compare.h"
#include "tests/support/model_consistency.h"

using namespace ketrel2;

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void CheckConsistent(const char* what, const TAll3dsMesh& model) {
  const std::string problem = ModelConsistencyProblem(model);
  if (!problem.empty()) Fault(what, problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  TAll3dsMesh model;
  try {
    switch (data[0] % 3) {
      case 0: model.Load3dsFromStream(stream); break;
      case 1: LoadTextModelWithSkeleton(model, stream, "fuzz.txt"); break;
      default: model.LoadBinFromStream(stream); break;
    }
  } catch (const TException&) {
    return 0;  // only models that load are written
  }

  const std::string text = SaveTextToString(model);
  TAll3dsMesh fromText;
  try {
    TMemoryStream textStream(text);
    LoadTextModelWithSkeleton(fromText, textStream, "fuzz.txt");
  } catch (const TException& error) {
    Fault("the written text model does not load", error.what());
  }
  CheckConsistent("the written text model", fromText);
  TAll3dsMesh again;
  try {
    TMemoryStream textStream(SaveTextToString(fromText));
    LoadTextModelWithSkeleton(again, textStream, "fuzz.txt");
  } catch (const TException& error) {
    Fault("the text model written again does not load", error.what());
  }
  const std::string differences = ModelDifferences(fromText, again);
  if (!differences.empty()) Fault("a text model written and read again differs", differences + text.substr(0, 2000));

  TAll3dsMesh from3ds;
  try {
    TMemoryStream chunks(Save3dsToString(model));
    from3ds.Load3dsFromStream(chunks);
  } catch (const TException& error) {
    Fault("the written 3DS file does not load", error.what());
  }
  CheckConsistent("the written 3DS file", from3ds);
  return 0;
}
