// The model read by Assimp in a sandbox (sandbox.h) that may read only the
// files of the model's folder: Assimp opens its files, and texture_reader its
// textures, through ModelFolder (model_files.h). The child sends the scene
// back on the pipe (scene_wire.h) and the tool says in one line how the child
// ended when it brought no scene.
#include "confined_import.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/commonMetaData.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "model_files.h"
#include "printable.h"
#include "sandbox.h"
#include "texture_reader.h"


namespace room_tool {

namespace {

// The importers import reads without --any-format, by Assimp's names.
constexpr const char* kCommonImporters[] = {
    "glTF2 Importer",
    "Wavefront Object Importer",
    "Collada Importer",
    "Autodesk FBX Importer",
    "Stanford Polygon Library (PLY) Importer",
    "Stereolithography (STL) Importer",
    "Discreet 3DS Importer",
    "Industry Foundation Classes (IFC) Importer",
};


// ---------------------------------------------------------------------------
// Reading

bool common_importer(const Assimp::BaseImporter* importer) {
  const char* name = importer->GetInfo()->mName;
  return std::any_of(std::begin(kCommonImporters), std::end(kCommonImporters),
                     [&](const char* common) { return std::strcmp(name, common) == 0; });
}

SceneMesh placed(const aiMesh* mesh, const aiMatrix4x4& world) {
  SceneMesh out;
  out.material = mesh->mMaterialIndex;
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    const aiVector3D p = world * mesh->mVertices[v];
    out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
  }
  if (mesh->HasTextureCoords(0)) {
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      out.uvs.insert(out.uvs.end(), {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
    }
  }
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    out.face_sizes.push_back(face.mNumIndices);
    out.corners.insert(out.corners.end(), face.mIndices, face.mIndices + face.mNumIndices);
  }
  return out;
}

void place_node(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, ModelScene& out) {
  const aiMatrix4x4 world = parent * node->mTransformation;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    out.meshes.push_back(placed(scene->mMeshes[node->mMeshes[i]], world));
  }
  for (unsigned i = 0; i < node->mNumChildren; ++i) place_node(scene, node->mChildren[i], world, out);
}

// The importer that read the scene, by the name Assimp records in it. Asking
// each importer whether it takes the file is no answer: under Assimp 5.4 none
// says yes to a binary FBX that it then reads.
std::string reader_of(const aiScene* scene) {
  aiString name;
  if (scene->mMetaData == nullptr || !scene->mMetaData->Get(AI_METADATA_SOURCE_FORMAT, name)) return "";
  return name.C_Str();
}

// The scene's unit: COLLADA's is applied by Assimp on the root node, FBX's
// UnitScaleFactor (centimetres per unit) by the global scale step; the other
// formats declare metres (glTF, IFC) or nothing, and are taken as metres.
void note_unit(const aiScene* scene, ModelScene& out) {
  const std::string name = reader_of(scene);
  if (name == "Collada Importer") {
    const aiMatrix4x4& root = scene->mRootNode->mTransformation;
    out.metres_per_unit = std::cbrt(std::fabs(root.Determinant()));
    out.unit_declared = true;
  } else if (name == "Autodesk FBX Importer") {
    float centimetres = 1;
    out.unit_declared = scene->mMetaData->Get("UnitScaleFactor", centimetres);
    out.metres_per_unit = centimetres / 100.0;
  } else {
    out.unit_declared = name == "glTF2 Importer" || name == "Industry Foundation Classes (IFC) Importer";
  }
}

// Each mesh's primitive flags with those its faces show added. Assimp 5.2's
// OBJ reader puts an `f` of one or two corners among the mesh's triangles
// without the point or line flag, and its validation then refuses the whole
// scene for what the tool drops anyway. Nothing but the faces' corner counts
// is read here; the scene is validated after.
void flag_primitive_types(aiScene& scene) {
  for (unsigned m = 0; scene.mMeshes != nullptr && m < scene.mNumMeshes; ++m) {
    aiMesh* mesh = scene.mMeshes[m];
    if (mesh == nullptr || mesh->mFaces == nullptr) continue;  // which validation refuses
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const unsigned corners = mesh->mFaces[f].mNumIndices;
      if (corners > 0) mesh->mPrimitiveTypes |= AI_PRIMITIVE_TYPE_FOR_N_INDICES(corners);
    }
  }
}

Colour unit_colour(const aiColor4D& c) {
  auto fraction = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 1.0; };
  return {fraction(c.r), fraction(c.g), fraction(c.b)};
}

SceneMaterial material_of(const aiMaterial* from) {
  SceneMaterial material;
  material.name = from->GetName().C_Str();
  aiColor4D colour;
  if (from->Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS ||
      from->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
    material.colour = unit_colour(colour);
  }
  aiString texture;
  if (from->GetTexture(aiTextureType_BASE_COLOR, 0, &texture) == AI_SUCCESS ||
      from->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS) {
    material.texture = texture.C_Str();
    // Assimp keeps a name's buffer less one byte and drops the rest; the
    // buffer's size is MAXLEN in Assimp 5.2 and AI_MAXLEN in 5.4.
    constexpr size_t kKept = sizeof(aiString::data) - 1;
    if (texture.length >= kKept) {
      material.problem = "a name Assimp cut short at " + std::to_string(kKept) + " bytes";
      return material;
    }
  }
  return material;
}

// Assimp's progress, sent to the tool whenever its whole percent changes.
class PipeProgress : public Assimp::ProgressHandler {
 public:
  bool Update(float share) override {
    const int percent = std::clamp(static_cast<int>(share * 100), 0, 100);
    if (percent != sent_) {
      sent_ = percent;
      send_progress(kConfinedResultFd, {ProgressNote::Stage::kReading, static_cast<uint32_t>(percent), 100});
    }
    return true;
  }

 private:
  int sent_ = -1;
};

}  // namespace

SceneMessage read_with_assimp(const std::string& model, const ReadOptions& options) {
  const bool any_format = options.any_format;
  Assimp::Importer importer;
  importer.SetProgressHandler(new PipeProgress);  // the importer deletes it
  std::vector<Assimp::BaseImporter*> others;
  for (size_t i = 0; !any_format && i < importer.GetImporterCount(); ++i) {
    if (!common_importer(importer.GetImporter(i))) others.push_back(importer.GetImporter(i));
  }
  for (Assimp::BaseImporter* other : others) importer.UnregisterLoader(other);
  const ModelFolder folder(model);
  importer.SetIOHandler(new ModelFolderIO(folder));  // the importer deletes it
  SceneMessage message;
  // No step that would break a quad: the faces come as the file has them.
  // The scene is validated once its primitive flags are mended.
  const aiScene* scene = importer.ReadFile(model, 0);
  if (scene != nullptr) {
    // The scene is the importer's own, made by new, not a const object.
    flag_primitive_types(const_cast<aiScene&>(*scene));
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure |
                                         (options.units ? unsigned{aiProcess_GlobalScale} : 0u));
  }
  if (scene == nullptr) {
    message.kind = SceneMessage::Kind::kRefused;
    message.text = importer.GetErrorString();
    // A file no common importer takes, in a format another one knows.
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
      if (importer.GetImporter(i)->CanRead(model, importer.GetIOHandler(), false)) return message;
    }
    for (Assimp::BaseImporter* other : others) {
      if (other->CanRead(model, importer.GetIOHandler(), false)) {
        message.kind = SceneMessage::Kind::kOtherFormat;
        message.text = other->GetInfo()->mName;
        break;
      }
    }
    return message;
  }
  if (scene->mRootNode == nullptr) {
    message.kind = SceneMessage::Kind::kRefused;
    message.text = "the model has no scene";
    return message;
  }
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    message.scene.materials.push_back(material_of(scene->mMaterials[i]));
  }
  if (options.textures) decode_textures(scene, folder, message.scene.materials);
  if (options.units) note_unit(scene, message.scene);
  place_node(scene, scene->mRootNode, aiMatrix4x4(), message.scene);
  return message;
}

namespace {

// ---------------------------------------------------------------------------
// The parent

std::string signal_name(int signal_number) {
  std::string name = strsignal(signal_number);
  if (!name.empty()) name[0] = static_cast<char>(tolower(static_cast<unsigned char>(name[0])));
  return name;
}

const char kHostile[] = "; the file is damaged or hostile";

// Takes the child's progress notes off the front of what it has sent, as they
// arrive, and shows them; the message proper begins where they end.
class NoteReader {
 public:
  explicit NoteReader(Progress* progress) : progress_(progress) {}

  void operator()(std::string_view sent) {
    for (ProgressNote note; !message_begun_;) {
      std::string_view rest = sent.substr(message_start_);
      const Front front = take_progress(rest, note);
      message_begun_ = front == Front::kMessage;
      if (front != Front::kNote) break;
      message_start_ = sent.size() - rest.size();
      if (progress_ != nullptr) progress_->show(progress_text(note));
    }
    if (progress_ != nullptr) progress_->refresh();
  }

  size_t message_start() const { return message_start_; }

 private:
  Progress* progress_;
  bool message_begun_ = false;
  size_t message_start_ = 0;
};

// Why the child brought no scene, or "" when it did.
std::string how_it_ended(const ConfinedEnd& end, size_t message_start, const ReadOptions& options,
                         SceneMessage& message) {
  using How = ConfinedEnd::How;
  switch (end.how) {
    case How::kTimedOut: return "the importer took longer than " + std::to_string(options.time_limit) + " s";
    case How::kStopped:
      return "the importer was stopped: it tried to write or create a file, reach the network or "
             "start a program" + std::string(kHostile);
    case How::kCrashed: return "the importer crashed (" + signal_name(end.status) + ")" + kHostile;
    case How::kOutOfMemory: return "the importer needs more than " + std::string(kConfinedMemoryLimitText);
    case How::kNotConfined: return "the importer could not be confined: its limits or its seccomp filter were refused";
    case How::kTooMuch: return "the importer's result is malformed" + std::string(kHostile);
    case How::kExited: break;
  }
  if (end.status != 0) return "the importer crashed (it ended with status " + std::to_string(end.status) + ")" + kHostile;
  if (!parse_message(end.bytes.view().substr(message_start), message)) return "the importer's result is malformed" + std::string(kHostile);
  switch (message.kind) {
    case SceneMessage::Kind::kRefused: return printable(message.text);
    case SceneMessage::Kind::kOtherFormat:
      return "the file is for Assimp's " + printable(message.text) +
             ", not one of the common formats; --any-format lets it read the file";
    case SceneMessage::Kind::kScene: break;
  }
  return "";
}

}  // namespace

bool read_scene_confined(const std::string& model, const ReadOptions& options, ModelScene& scene,
                         std::string& reason, Progress* progress) {
  Confinement confinement;
  confinement.readable = ModelFolder(model).readable();
  confinement.time_limit = options.time_limit;
  confinement.most_bytes = kMaxMessageBytes;
  NoteReader notes(progress);
  confinement.watch = std::ref(notes);
  ConfinedEnd end;
  if (!run_confined([&] { return read_in_child(model, options); }, confinement, end, reason)) {
    reason = "can't start the importer: " + reason;
    return false;
  }
  SceneMessage message;
  reason = how_it_ended(end, notes.message_start(), options, message);
  if (!reason.empty()) return false;
  scene = std::move(message.scene);
  return true;
}

}  // namespace room_tool
