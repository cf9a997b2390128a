// Bones and skeletons: T3dsBone with its local rotation and translation, key
// frames and model-space matrix; TSkeleton, an ordered list of bones with the
// look-up by name and the load entry that picks a loader by extension. The
// loaders live beside this file (text_skeleton_loader.cpp, bvh_loader.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ketrel2/math/glMatrix.h"
#include "ketrel2/skeleton/owned_object.h"
#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

class TAll3dsMesh;
class TLoadBudget;
class TSkeleton;
class TStream;

struct TBoneKey {
  int32_t Frame = 0;
  TVector3 Value{};   // translation, or Euler angles in radians
  TVector3 Source{};  // as read from a motion-capture line (degrees for rotations)
};

class T3dsBone {
 public:
  explicit T3dsBone(TSkeleton* owner) : Owner(owner), Matrix(std::make_unique<clsMatrix>()) {}

  // Resolves Parent and sets Matrix = parent's Matrix x local.
  void BuildMatrix();
  // The parent BuildMatrix builds against: Bones[ParentIndex] when the file's
  // structure gave one (none if that slot is missing), otherwise the first
  // bone named ParentName (FindBone), none for an empty ParentName.
  T3dsBone* FindParent() const;
  // Sets Matrix = parent's Matrix x local for the given parent (none: local).
  void BuildMatrixUnder(T3dsBone* parent);

  TSkeleton* Owner;
  int32_t ChannelLayout = 0;
  std::unique_ptr<clsMatrix> Matrix;
  std::string BoneName;
  int32_t NumRotateKeys = 0;
  int32_t NumTranslateKeys = 0;
  T3dsBone* Parent = nullptr;
  std::string ParentName;
  // Index in the owner's Bones of the parent that the file's structure gives
  // (a BVH joint's enclosing block), so that names need not be unique; -1
  // when the parent is found by ParentName (text skeletons).
  int32_t ParentIndex = -1;
  TVector3 Rotation{};
  std::vector<TBoneKey> RotateKeys;
  TVector3 Translation{};
  std::vector<TBoneKey> TranslateKeys;
};

// Seconds per key frame of a skeleton whose file gives no rate: 30 frames
// per second.
inline constexpr double kDefaultFrameTime = 1.0 / 30.0;

// Heap of one bone: the object, its matrix, and its entries in the
// skeleton's lists (charged to a load's budget per bone).
constexpr int64_t kBoneBytes = sizeof(T3dsBone) + sizeof(clsMatrix) + 16 + kPerObjectBytes;

class TSkeleton : public TOwnedObject {
 public:
  explicit TSkeleton(TAll3dsMesh* owner) : Owner(owner) {}
  ~TSkeleton() override;
  TSkeleton(const TSkeleton&) = delete;
  TSkeleton& operator=(const TSkeleton&) = delete;

  // A new bone owned by this skeleton (not yet placed in Bones).
  T3dsBone* CreateBone();
  // The first bone whose name equals `name` without regard to ASCII case.
  T3dsBone* FindBone(std::string_view name) const;
  // BuildMatrix on every bone in Bones order, with the parents by name
  // looked up in one index of the names (folded as FindBone folds them)
  // instead of one walk of Bones per bone: the same parents and matrices in
  // linear time. With a budget, the index is charged to the load before it
  // is built.
  void BuildMatrices(TLoadBudget* budget = nullptr);

  void LoadFromFile(const std::string& fileName);
  void LoadBvhFromFile(const std::string& fileName);
  void LoadBvhFromStream(TStream& stream);
  void LoadTextFromFile(const std::string& fileName);
  void LoadTextFromStream(TStream& stream);

  TAll3dsMesh* Owner;
  std::vector<T3dsBone*> Bones;
  int32_t CurrentFrame = 0;
  std::string FileName;
  int32_t NumBones = 0;
  int32_t NumFrames = 0;
  // The heap each load of this skeleton may take (io/load_budget.h):
  // its model's limit when the model created it, else the default.
  TMemoryLimit MemoryLimit;
  // Seconds from one key frame to the next when the keys are played: a BVH
  // file's "Frame Time:" value, otherwise kDefaultFrameTime. Players may
  // change it.
  double FrameTime = kDefaultFrameTime;
  // What the last load noticed that did not stop it (a BVH file that ends
  // before its declared frames, say), one sentence each; emptied when a load
  // starts. Programs show them as warnings.
  std::vector<std::string> Warnings;

 private:
  std::vector<std::unique_ptr<T3dsBone>> owned_;  // in order of creation
};

}  // namespace ketrel2
