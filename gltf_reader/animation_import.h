// One glTF animation into key frames of the skeleton's bones: its
// translation and rotation channels on joints, sampled at the animation's
// own key times. The frames lie on a grid of the times' common step (a
// millisecond when the times share none), which becomes the skeleton's
// FrameTime; keys replace the bone's rest translation or rotation. Linear
// keys are kept as they are; step keys get a copy one grid step before the
// next key so that they hold; cubic splines are sampled at their keys and
// three times between each two (on a grid eight times finer). Channels on
// nodes that are no joints, scale and morph-weight channels are left out
// with a warning.
#pragma once

#include <cstdint>

#include "ketrel2/gltf_reader/accessor_reader.h"
#include "ketrel2/gltf_reader/json_value.h"
#include "ketrel2/gltf_reader/scene_nodes.h"
#include "ketrel2/gltf_reader/skin_import.h"
#include "ketrel2/model/conversion_notes.h"

namespace ketrel2 {

class TLoadBudget;

namespace gltf {

// `index`: which animation (an error when the document has no such one,
// unless it has none at all and index is 0).
void ImportAnimation(const TJsonValue& root, size_t index, const TNodeTree& nodes, const TAccessors& accessors,
                     const TSkeletonImport& skins, TLoadBudget& budget, TConversionNotes& notes);

}  // namespace gltf

}  // namespace ketrel2
