// The text model loader's full load: the model and, when the file declares
// bones, its skeleton from the same bytes, bound to the vertices.
#pragma once

#include <string>

namespace ketrel2 {

class TAll3dsMesh;
class TStream;

// What LoadTextFromFile does once the file is open: reads the stream to its
// end as a text model (LoadTextFromStream), then, when the model declares
// bones, appends one skeleton, reads it from the same text (its FileName
// becomes `skeletonFileName`), checks the vertices' bone indices against it
// and moves the bound vertices into bone space (BindVerticesToBones).
void LoadTextModelWithSkeleton(TAll3dsMesh& model, TStream& stream, const std::string& skeletonFileName);

}  // namespace ketrel2
