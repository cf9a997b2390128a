// Bones and skeletons: ownership, the matrix build, the look-up by name and
// the loader choice by extension.
#include "skeleton/skeleton.h"

#include "platform/ascii.h"
#include "platform/stream.h"

T3dsBone* TSkeleton::CreateBone() {
  owned_.push_back(std::make_unique<T3dsBone>(this));
  return owned_.back().get();
}

TSkeleton::~TSkeleton() {
  // The most recently created bone goes first.
  while (!owned_.empty()) owned_.pop_back();
}

T3dsBone* TSkeleton::FindBone(std::string_view name) const {
  std::string wanted = AsciiUpperCase(name);
  // The walk counts with a 16-bit index, so at most 65,536 bones are looked at.
  size_t limit = Bones.size() < 65536 ? Bones.size() : 65536;
  for (size_t i = 0; i < limit; ++i) {
    T3dsBone* bone = Bones[i];
    if (bone && AsciiUpperCase(bone->BoneName) == wanted) return bone;
  }
  return nullptr;
}

void T3dsBone::BuildMatrix() {
  Parent = nullptr;
  if (!ParentName.empty()) Parent = Owner->FindBone(ParentName);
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
