// ketrel2-info [--full] [--skeleton] FILE...
//
// Loads each file through the model library, the loader chosen by the
// file's content, as the demo loads (the same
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

#include "apps/common/command_line.h"
#include "apps/common/messages.h"
#include "apps/common/animation_option.h"
#include "apps/common/model_file.h"
#include "ketrel2/io/json_writer.h"
#include "ketrel2/model/model.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/printable.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using namespace ketrel2;

namespace {

constexpr const char* kUsage = "usage: ketrel2-info [--full] [--skeleton] [--animation N] FILE...";

struct TOptions {
  bool Full = false;
  bool Skeleton = false;
  size_t Animation = 0;  // of a glTF file
  std::vector<std::string> Files;
};

// One line on standard error, "ketrel2-info: " first; names from the
// command line and from the files are escaped (PrintableText).
void Say(const std::string& message) { SayOnStandardError("ketrel2-info", message); }

void Vector(TJsonWriter& json, const TVector3& v) {
  json.BeginArray();
  json.FloatOrNull(v.x);
  json.FloatOrNull(v.y);
  json.FloatOrNull(v.z);
  json.EndArray();
}

// Colours are held blue, green, red; JSON shows them red, green, blue.
void Colour(TJsonWriter& json, const TColourBGR& c) {
  json.BeginArray();
  json.FloatOrNull(c[2]);
  json.FloatOrNull(c[1]);
  json.FloatOrNull(c[0]);
  json.EndArray();
}

void Bounds(TJsonWriter& json, const TVector3& low, const TVector3& high) {
  json.BeginObject();
  json.Key("min");
  Vector(json, low);
  json.Key("max");
  Vector(json, high);
  json.EndObject();
}

template <typename T>
void IntList(TJsonWriter& json, const std::vector<T>& values) {
  json.BeginArray();
  for (T v : values) json.Int(static_cast<int64_t>(v));
  json.EndArray();
}

void VectorList(TJsonWriter& json, const std::vector<TVector3>& values) {
  json.BeginArray(!values.empty());
  for (const TVector3& v : values) Vector(json, v);
  json.EndArray();
}

void Keys(TJsonWriter& json, const std::vector<TBoneKey>& keys) {
  json.BeginArray(!keys.empty());
  for (const TBoneKey& key : keys) {
    json.BeginArray();
    json.Int(static_cast<int64_t>(key.Frame));
    Vector(json, key.Value);
    Vector(json, key.Source);
    json.EndArray();
  }
  json.EndArray();
}

void Bone(TJsonWriter& json, const T3dsBone* bone, bool full) {
  if (!bone) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.Name(bone->BoneName);
  json.Key("parent");
  json.Name(bone->ParentName);
  json.Key("channel_layout");
  json.Int(static_cast<int64_t>(bone->ChannelLayout));
  json.Key("translation");
  Vector(json, bone->Translation);
  json.Key("rotation");
  Vector(json, bone->Rotation);
  json.Key("matrix");
  json.BeginArray();
  for (float e : bone->Matrix->Elements) json.FloatOrNull(e);
  json.EndArray();
  json.Key("translate_keys");
  json.Int(static_cast<int64_t>(bone->NumTranslateKeys));
  json.Key("rotate_keys");
  json.Int(static_cast<int64_t>(bone->NumRotateKeys));
  if (full) {
    json.Key("translate_key_values");
    Keys(json, bone->TranslateKeys);
    json.Key("rotate_key_values");
    Keys(json, bone->RotateKeys);
  }
  json.EndObject();
}

void Skeleton(TJsonWriter& json, const TSkeleton* skeleton, bool full) {
  if (!skeleton) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("file");
  json.Name(skeleton->FileName);
  json.Key("kind");
  json.Name("skeleton");
  json.Key("num_frames");
  json.Int(static_cast<int64_t>(skeleton->NumFrames));
  json.Key("current_frame");
  json.Int(static_cast<int64_t>(skeleton->CurrentFrame));
  json.Key("num_bones");
  json.Int(static_cast<int64_t>(skeleton->NumBones));
  json.Key("bones");
  json.BeginArray(!skeleton->Bones.empty());
  for (const T3dsBone* bone : skeleton->Bones) Bone(json, bone, full);
  json.EndArray();
  json.EndObject();
}

void Mesh(TJsonWriter& json, const T3dsMesh* mesh, bool full) {
  if (!mesh) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.Name(mesh->Name);
  json.Key("vertices");
  json.Int(static_cast<int64_t>(mesh->NumVertices));
  json.Key("triangles");
  json.Int(static_cast<int64_t>(mesh->NumIndices / 3));
  json.Key("normals");
  json.Int(static_cast<int64_t>(mesh->Normals.size()));
  json.Key("pivot");
  Vector(json, mesh->Pivot);
  json.Key("bounds");
  Bounds(json, mesh->BoundsMin, mesh->BoundsMax);
  json.Key("group_material_names");
  json.BeginArray();
  for (const std::string& name : mesh->GroupMaterialNames) json.Name(name);
  json.EndArray();
  if (full) {
    json.Key("positions");
    VectorList(json, mesh->Vertices);
    json.Key("texcoords");
    json.BeginArray(!mesh->TexCoords.empty());
    for (const TTexCoord& t : mesh->TexCoords) {
      json.BeginArray();
      json.FloatOrNull(t.U);
      json.FloatOrNull(t.V);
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
void MapName(TJsonWriter& json, bool has, const std::string& name) {
  if (has)
    json.Name(name);
  else
    json.Null();
}

void Material(TJsonWriter& json, const T3dsMaterial* material) {
  if (!material) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.Name(material->Name);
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
  json.FloatOrNull(material->Alpha);
  json.Key("two_sided");
  json.Bool(material->TwoSided);
  json.Key("bump_strength");
  json.FloatOrNull(material->BumpStrength);
  json.Key("texture");
  MapName(json, material->HasTexture, material->TextureName);
  json.Key("opacity_map");
  MapName(json, material->HasOpacityMap, material->OpacityMapName);
  json.Key("bump_map");
  MapName(json, material->HasBumpMap, material->BumpMapName);
  json.EndObject();
}

void Model(TJsonWriter& json, const std::string& fileName, const TAll3dsMesh& model, bool full) {
  json.BeginObject();
  json.Key("file");
  json.Name(fileName);
  json.Key("kind");
  json.Name("model");
  json.Key("num_meshes");
  json.Int(static_cast<int64_t>(model.NumMeshes));
  json.Key("num_materials");
  json.Int(static_cast<int64_t>(model.NumMaterials));
  json.Key("scale");
  json.FloatOrNull(model.Scale);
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

// Loads one file into `model`, by its content, and says on standard error
// what the load noticed; returns the skeleton when the file is one (or one
// is asked for), else null. Raises the library's errors.
TSkeleton* Load(const std::string& fileName, const TOptions& options, TAll3dsMesh& model) {
  return OpenModelFile("ketrel2-info", fileName, model, options.Skeleton, options.Animation).Skeleton;
}

void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
  TOptions options;
  bool help = false;
  const std::vector<TCommandOption> commandOptions = {
      {{"--full"}, false, [&](const std::string&, std::string&) { return options.Full = true; }},
      {{"--skeleton"}, false, [&](const std::string&, std::string&) { return options.Skeleton = true; }},
      AnimationOption(options.Animation),
      {{"--help", "-h"}, false, [&](const std::string&, std::string&) { return help = true; }},
  };
  std::string usageError;
  if (!ParseCommandLine(ArgumentsOf(argc, argv), commandOptions, options.Files, usageError))
    return ReportUsageError("ketrel2-info", usageError, kUsage);
  if (help) {
    std::printf("%s\n", kUsage);
    return 0;
  }
  if (options.Files.empty()) return ReportUsageError("ketrel2-info", "", kUsage);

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
      Say(AboutFile(fileName, error.what()));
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
      TJsonWriter json(stdout, {true, array ? 1 : 0, TJsonNames::AsciiEscaped});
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
