// ketrel2-info [--full] [--skeleton] FILE...
//
// Loads each file through the model library as the demo does (the same
// loaders and finishing steps, without a display and without building
// textures) and prints what was read as JSON on standard output: one object
// for one file, an array of objects for several. The schema is described in
// the README. A file that fails to load prints its error on standard error
// and nothing on standard output; the exit status is then 1, after the
// remaining files. Usage errors exit with 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "apps/info/json_out.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/printable.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

constexpr const char* kUsage = "usage: ketrel2-info [--full] [--skeleton] FILE...";

struct TOptions {
  bool Full = false;
  bool Skeleton = false;
  std::vector<std::string> Files;
};

// One line on standard error, "ketrel2-info: " first; names from the
// command line and from the files are escaped (PrintableText).
void Say(const std::string& message) { std::fprintf(stderr, "ketrel2-info: %s\n", PrintableText(message).c_str()); }

void Vector(TJsonOut& json, const TVector3& v) {
  json.BeginArray();
  json.Number(v.x);
  json.Number(v.y);
  json.Number(v.z);
  json.EndArray();
}

// Colours are held blue, green, red; JSON shows them red, green, blue.
void Colour(TJsonOut& json, const TColourBGR& c) {
  json.BeginArray();
  json.Number(c[2]);
  json.Number(c[1]);
  json.Number(c[0]);
  json.EndArray();
}

void Bounds(TJsonOut& json, const TVector3& low, const TVector3& high) {
  json.BeginObject();
  json.Key("min");
  Vector(json, low);
  json.Key("max");
  Vector(json, high);
  json.EndObject();
}

template <typename T>
void IntList(TJsonOut& json, const std::vector<T>& values) {
  json.BeginArray();
  for (T v : values) json.Number(static_cast<int64_t>(v));
  json.EndArray();
}

void VectorList(TJsonOut& json, const std::vector<TVector3>& values) {
  json.BeginArray(!values.empty());
  for (const TVector3& v : values) Vector(json, v);
  json.EndArray();
}

void Keys(TJsonOut& json, const std::vector<TBoneKey>& keys) {
  json.BeginArray(!keys.empty());
  for (const TBoneKey& key : keys) {
    json.BeginArray();
    json.Number(static_cast<int64_t>(key.Frame));
    Vector(json, key.Value);
    Vector(json, key.Source);
    json.EndArray();
  }
  json.EndArray();
}

void Bone(TJsonOut& json, const T3dsBone* bone, bool full) {
  if (!bone) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.String(bone->BoneName);
  json.Key("parent");
  json.String(bone->ParentName);
  json.Key("channel_layout");
  json.Number(static_cast<int64_t>(bone->ChannelLayout));
  json.Key("translation");
  Vector(json, bone->Translation);
  json.Key("rotation");
  Vector(json, bone->Rotation);
  json.Key("matrix");
  json.BeginArray();
  for (float e : bone->Matrix->Elements) json.Number(e);
  json.EndArray();
  json.Key("translate_keys");
  json.Number(static_cast<int64_t>(bone->NumTranslateKeys));
  json.Key("rotate_keys");
  json.Number(static_cast<int64_t>(bone->NumRotateKeys));
  if (full) {
    json.Key("translate_key_values");
    Keys(json, bone->TranslateKeys);
    json.Key("rotate_key_values");
    Keys(json, bone->RotateKeys);
  }
  json.EndObject();
}

void Skeleton(TJsonOut& json, const TSkeleton* skeleton, bool full) {
  if (!skeleton) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("file");
  json.String(skeleton->FileName);
  json.Key("kind");
  json.String("skeleton");
  json.Key("num_frames");
  json.Number(static_cast<int64_t>(skeleton->NumFrames));
  json.Key("current_frame");
  json.Number(static_cast<int64_t>(skeleton->CurrentFrame));
  json.Key("num_bones");
  json.Number(static_cast<int64_t>(skeleton->NumBones));
  json.Key("bones");
  json.BeginArray(!skeleton->Bones.empty());
  for (const T3dsBone* bone : skeleton->Bones) Bone(json, bone, full);
  json.EndArray();
  json.EndObject();
}

void Mesh(TJsonOut& json, const T3dsMesh* mesh, bool full) {
  if (!mesh) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.String(mesh->Name);
  json.Key("vertices");
  json.Number(static_cast<int64_t>(mesh->NumVertices));
  json.Key("triangles");
  json.Number(static_cast<int64_t>(mesh->NumIndices / 3));
  json.Key("normals");
  json.Number(static_cast<int64_t>(mesh->Normals.size()));
  json.Key("pivot");
  Vector(json, mesh->Pivot);
  json.Key("bounds");
  Bounds(json, mesh->BoundsMin, mesh->BoundsMax);
  json.Key("group_material_names");
  json.BeginArray();
  for (const std::string& name : mesh->GroupMaterialNames) json.String(name);
  json.EndArray();
  if (full) {
    json.Key("positions");
    VectorList(json, mesh->Vertices);
    json.Key("texcoords");
    json.BeginArray(!mesh->TexCoords.empty());
    for (const TTexCoord& t : mesh->TexCoords) {
      json.BeginArray();
      json.Number(t.U);
      json.Number(t.V);
      json.EndArray();
    }
    json.EndArray();
    json.Key("normal_vectors");
    VectorList(json, mesh->Normals);
    json.Key("indices");
    IntList(json, mesh->Indices);
    json.Key("normal_indices");
    IntList(json, mesh->NormalIndices);
    json.Key("face_materials");
    IntList(json, mesh->FaceMaterials);
    json.Key("vertex_bones");
    IntList(json, mesh->VertexBones);
  }
  json.EndObject();
}

// A map name as stored, or null when its Has flag is false.
void MapName(TJsonOut& json, bool has, const std::string& name) {
  if (has)
    json.String(name);
  else
    json.Null();
}

void Material(TJsonOut& json, const T3dsMaterial* material) {
  if (!material) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.String(material->Name);
  json.Key("ambient");
  Colour(json, material->Ambient);
  json.Key("diffuse");
  Colour(json, material->Diffuse);
  json.Key("specular");
  Colour(json, material->Specular);
  json.Key("has_ambient");
  json.Bool(material->HasAmbient);
  json.Key("has_diffuse");
  json.Bool(material->HasDiffuse);
  json.Key("has_specular");
  json.Bool(material->HasSpecular);
  json.Key("alpha");
  json.Number(material->Alpha);
  json.Key("two_sided");
  json.Bool(material->TwoSided);
  json.Key("bump_strength");
  json.Number(material->BumpStrength);
  json.Key("texture");
  MapName(json, material->HasTexture, material->TextureName);
  json.Key("opacity_map");
  MapName(json, material->HasOpacityMap, material->OpacityMapName);
  json.Key("bump_map");
  MapName(json, material->HasBumpMap, material->BumpMapName);
  json.EndObject();
}

void Model(TJsonOut& json, const std::string& fileName, const TAll3dsMesh& model, bool full) {
  json.BeginObject();
  json.Key("file");
  json.String(fileName);
  json.Key("kind");
  json.String("model");
  json.Key("num_meshes");
  json.Number(static_cast<int64_t>(model.NumMeshes));
  json.Key("num_materials");
  json.Number(static_cast<int64_t>(model.NumMaterials));
  json.Key("scale");
  json.Number(model.Scale);
  json.Key("bounds");
  Bounds(json, model.BoundsMin, model.BoundsMax);
  json.Key("draw_order");
  IntList(json, model.DrawOrder);
  json.Key("meshes");
  json.BeginArray(!model.Meshes.empty());
  for (const T3dsMesh* mesh : model.Meshes) Mesh(json, mesh, full);
  json.EndArray();
  json.Key("materials");
  json.BeginArray(!model.Materials.empty());
  for (const T3dsMaterial* material : model.Materials) Material(json, material);
  json.EndArray();
  json.Key("skeletons");
  json.BeginArray(!model.Skeletons.empty());
  for (const TSkeleton* skeleton : model.Skeletons) Skeleton(json, skeleton, full);
  json.EndArray();
  json.EndObject();
}

// Loads one file into `model`, or into a skeleton of it when a skeleton is
// asked for (returned then, else null); raises the library's errors.
TSkeleton* Load(const std::string& fileName, const TOptions& options, TAll3dsMesh& model) {
  const std::string ext = FileExtension(fileName);
  if (options.Skeleton || ext == ".bvh") {
    TSkeleton* skeleton = model.CreateSkeleton();
    skeleton->LoadFromFile(fileName);
    if (ext != ".bvh" && ext != ".txt")
      Say(fileName + ": not a skeleton file name (.bvh, .txt); nothing was loaded");
    return skeleton;
  }
  model.LoadFromFile(fileName);
  if (ext != ".txt" && ext != ".3ds" && ext != ".bin")
    Say(fileName + ": not a model file name (.txt, .3ds, .bin); nothing was loaded");
  return nullptr;
}

void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--full") {
      options.Full = true;
    } else if (!optionsEnded && arg == "--skeleton") {
      options.Skeleton = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::printf("%s\n", kUsage);
      return 0;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      Say("unknown option " + arg);
      std::fprintf(stderr, "%s\n", kUsage);
      return 2;
    } else {
      options.Files.push_back(arg);
    }
  }
  if (options.Files.empty()) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }

  bool array = options.Files.size() > 1;
  int status = 0;
  int printed = 0;
  if (array) Put("[");
  for (const std::string& fileName : options.Files) {
    // A file's JSON is written as it is produced, once its load succeeded,
    // so the output holds only files that loaded.
    TAll3dsMesh model;
    TSkeleton* skeleton = nullptr;
    try {
      skeleton = Load(fileName, options, model);
    } catch (const TException& error) {
      Say(fileName + ": " + error.what());
      status = 1;
      continue;
    } catch (const std::bad_alloc&) {
      Say(fileName + ": Out of memory");
      status = 1;
      continue;
    } catch (const std::exception& error) {
      Say(fileName + ": " + error.what());
      status = 1;
      continue;
    }
    if (array) Put(printed ? ",\n  " : "\n  ");
    try {
      TJsonOut json(stdout, array ? 1 : 0);
      if (skeleton)
        Skeleton(json, skeleton, options.Full);
      else
        Model(json, fileName, model, options.Full);
    } catch (const std::bad_alloc&) {
      // Part of the object is out already: the output cannot be completed.
      std::fflush(stdout);
      Say(fileName + ": Out of memory");
      return 1;
    }
    ++printed;
  }
  if (array) Put(printed ? "\n]\n" : "]\n");
  else if (printed) Put("\n");
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Say(std::string("cannot write the output: ") + std::strerror(errno));
    return 1;
  }
  return status;
}
