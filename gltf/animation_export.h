// Key frames into glTF: one animation for the skeleton, with a translation
// channel for every bone whose translation keys hold data and a rotation
// channel for every bone whose rotation keys do, on the bone's node. The
// values are the bone's local transform at each key as pose sampling
// (skeleton/pose.h) reads it: a BVH key replaces the bone's rest
// translation or rotation (rotations turned in its CHANNELS order), a text
// key moves the bone within its rest frame (rest x key). glTF interpolates
// both as the sampler does: translation linearly, rotation along the
// shorter arc.
//
// Times are seconds from the skeleton's first key frame at its frame time
// (FrameTime: a BVH file's "Frame Time:", else 30 frames per second). Keys
// of one frame keep the last (the one the sampler holds from that frame
// on), so times strictly increase; key arrays that hold no data give no
// channel.
#pragma once

#include <string>
#include <vector>

#include "ketrel2/model/conversion_notes.h"
#include "ketrel2/gltf/gltf_asset.h"

namespace ketrel2 {

class TSkeleton;

namespace gltf {

// `boneNodes`: the node of each bone, in Bones order. Adds nothing when no
// bone has keys with data.
void ExportAnimation(const TSkeleton& skeleton, const std::vector<int>& boneNodes, const std::string& name,
                     TAsset& asset, TConversionNotes& notes);

}  // namespace gltf

}  // namespace ketrel2
