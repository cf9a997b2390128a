// Bones and skeletons: ownership, the matrix build, the look-up by name and
// the loader choice by extension.
#include "ketrel2/skeleton/skeleton.h"

#include <unordered_map>

#include "ketrel2/io/ascii.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/text.h"

namespace ketrel2 {

namespace {

// The walk of FindBone counts with a 16-bit index, so at most 65,536 bones
// are looked at.
constexpr size_t kMaxLookedUp = 65536;

size_t LookedUp(const std::vector<T3dsBone*>& bones) { return bones.size() < kMaxLookedUp ? bones.size() : kMaxLookedUp; }

}  // namespace

T3dsBone* TSkeleton::CreateBone() {
  owned_.push_back(std::make_unique<T3dsBone>(this));
  return owned_.back().get();
}

TSkeleton::~TSkeleton() {
  // The most recently created bone goes first.
  while (!owned_.empty()) owned_.pop_back();
}

T3dsBone* TSkeleton::FindBone(std::string_view name) const {
  // Compared letter by letter, folded on the way: nothing is copied.
  for (size_t i = 0, limit = LookedUp(Bones); i < limit; ++i) {
    T3dsBone* bone = Bones[i];
    if (bone && AsciiSameText(bone->BoneName, name)) return bone;
  }
  return nullptr;
}

void TSkeleton::BuildMatrices(TLoadBudget* budget) {
  // Folded name -> the first of the looked-at bones with that name, as
  // FindBone would find it. Names do not change while the matrices are
  // built, so the index stays true for the whole walk.
  std::unordered_map<std::string, T3dsBone*> firstByName;
  const size_t limit = LookedUp(Bones);
  if (budget) {
    // A node (key, value, link, hash and the allocator's share) and a bucket
    // per name, and the folded copy of a long name.
    int64_t bytes = 0;
    for (size_t i = 0; i < limit; ++i)
      if (Bones[i]) bytes += 80 + StringHeapBytes(Bones[i]->BoneName.size());
    budget->Charge(bytes, "the index of the bone names");
  }
  firstByName.reserve(limit);
  for (size_t i = 0; i < limit; ++i)
    if (Bones[i]) firstByName.try_emplace(AsciiUpperCase(Bones[i]->BoneName), Bones[i]);
  std::string folded;
  for (T3dsBone* bone : Bones) {
    if (!bone) continue;
    T3dsBone* parent = nullptr;
    if (bone->ParentIndex >= 0) {
      parent = bone->FindParent();
    } else if (!bone->ParentName.empty()) {
      folded.assign(bone->ParentName);
      for (char& c : folded) c = AsciiUpper(c);
      auto found = firstByName.find(folded);
      if (found != firstByName.end()) parent = found->second;
    }
    bone->BuildMatrixUnder(parent);
  }
}

T3dsBone* T3dsBone::FindParent() const {
  if (ParentIndex >= 0)
    return static_cast<size_t>(ParentIndex) < Owner->Bones.size() ? Owner->Bones[static_cast<size_t>(ParentIndex)] : nullptr;
  return ParentName.empty() ? nullptr : Owner->FindBone(ParentName);
}

void T3dsBone::BuildMatrix() { BuildMatrixUnder(FindParent()); }

void T3dsBone::BuildMatrixUnder(T3dsBone* parent) {
  Parent = parent;
  clsMatrix local;
  local.SetRotationFromAngles(Rotation.x, Rotation.y, Rotation.z);
  local.SetTranslationPart(Translation.x, Translation.y, Translation.z);
  float elements[16];
  if (!Parent) {
    local.ReadElements(elements);
    Matrix->WriteElements(elements);
  } else {
    Parent->Matrix->ReadElements(elements);
    Matrix->WriteElements(elements);
    Matrix->ComposeWith(local);
  }
}

void TSkeleton::LoadFromFile(const std::string& fileName) {
  FileName = fileName;
  const std::string extension = FileExtension(fileName);
  if (extension == ".bvh") LoadBvhFromFile(fileName);
  if (extension == ".txt") LoadTextFromFile(fileName);
}

}  // namespace ketrel2
