#pragma once
// The in-memory form of one model file (".tkel", written by the model tool): vertices, per-vertex
// bone weights, material parts, the bone hierarchy, animations, free-form extra data and, unless
// the owner turns it off before loading, one Bullet BVH collision shape per part.
//
// Models fetched through ModelManager belong to it; models loaded privately belong to whoever
// created them. The loaded data are read by the renderer, the Deformer and the ray casts.
// Main thread (client) or engine thread (server) only.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/GenericTypeContainer.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Model/ModelAnimation.h"
#include "Shared/Model/ModelBone.h"
#include "Shared/Model/ModelBounds.h"
#include "Shared/Model/ModelPart.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;
class PacketData;

// One vertex as the file stores it (56 bytes); collision shapes read the position in place.
struct ModelVertex
{
  Fpt3 mPosition;
  Fpt3 mNormal;
  Fpt3 mTangent;
  Fpt3 mBitangent;
  float mU = 0.0f;
  float mV = 0.0f;
};
static_assert(sizeof(ModelVertex) == 56);

// A vertex with its first four bone influences, weights summing to 1 (or all 0).
struct SkinnedVertex
{
  ModelVertex mVertex;
  int32_t mBones[4] = {-1, -1, -1, -1};
  float mWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(SkinnedVertex) == 88);

struct BoneWeight
{
  int32_t mBone = 0;
  float mWeight = 0.0f;
};

class Model
{
public:
  static constexpr uint32_t kMagic = 0x63241234;
  static constexpr uint32_t kOldestVersion = 6;
  static constexpr uint32_t kVersion = 7;
  static constexpr int32_t kVertexSize = 56;

  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Sets name and folder, resolves the content name and reads the file. 0, or -1 with a log line.
  int LoadModel(const std::string& name);
  // Parses an open model file. 0 on success (also after "End of mesh mismatch"), -1 on failure;
  // after a failure the model holds nothing.
  int ReadModel(std::FILE* file, const std::string& name);

  // Ray against the cube of half side scale x origin radius around position; distance is the
  // entry parameter.
  bool RayIntersectBounds(Fpt3 origin, Fpt3 direction, Fpt3 position, float& distance, float scale) const;
  // Nearest hit of the ray with the triangles of all parts (part -1) or of one part, in the ray's
  // own parameter. Part matrices are not applied.
  bool RayIntersect(Fpt3 origin, Fpt3 direction, const Matrix& world, float& distance, float scale,
                    int part = -1) const;

  // The first bone or the presence of an animation of that name, without regard to ASCII case.
  int32_t FindBone(std::string_view name) const;
  bool HasAnimation(std::string_view name) const;

  // The Bullet shape of a part, index for index with mParts; null when shapes were not built or
  // the part has no triangles (Bullet builds no tree over nothing).
  btBvhTriangleMeshShape* GetCollisionShape(int part) const;

  // Set before loading: the server has no physics world and builds no collision shapes.
  bool mBuildCollisionShapes = true;

  int32_t mVertexCount = 0;
  int32_t mVertexSize = 0;
  std::vector<ModelVertex> mVertices;
  // Only for a model with at least one animation.
  std::vector<SkinnedVertex> mSkinnedVertices;
  std::vector<ModelPart> mParts;
  std::vector<ModelBone> mBones;
  std::vector<ModelAnimation> mAnimations;
  // Every (bone, weight) pair of every vertex exactly as read; bones are valid bone indices.
  std::vector<std::vector<BoneWeight>> mBoneWeights;
  GenericTypeContainer mExtraData;
  ModelBounds mBounds;
  std::string mFolder; // the name as passed to LoadModel up to its last separator, or ""
  std::string mName;   // the name as passed to LoadModel, lower-cased

private:
  struct CollisionShape
  {
    std::unique_ptr<btTriangleIndexVertexArray> mMesh;
    std::unique_ptr<btBvhTriangleMeshShape> mShape; // refers to mMesh, so declared after it
  };

  int ReadPayload(PacketData& payload, uint32_t version);
  int ReadModelChunk(PacketData& reader, uint32_t version);
  void ReadVertices(PacketData& reader);
  void ReadParts(PacketData& reader);
  void ReadBones(PacketData& reader, uint32_t version);
  void ReadAnimations(PacketData& reader, uint32_t version);
  void ReadKey(PacketData& reader, uint32_t version, AnimationKey& key);
  // Indices that the reader cannot hand on: "" when everything is in range.
  std::string CheckIndices() const;
  void BuildSkinnedVertices();
  void BuildCollisionShapes();
  void Clear();

  std::vector<CollisionShape> mCollisionShapes;
  std::string mFileName; // the name being read, for messages
};
