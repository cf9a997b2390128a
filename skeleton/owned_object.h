// The base of every object a model owns (meshes, materials, skeletons), so
// that one owner list can destroy them in reverse order of creation.
#pragma once

namespace ketrel2 {

class TOwnedObject {
 public:
  virtual ~TOwnedObject() = default;
};

}  // namespace ketrel2
