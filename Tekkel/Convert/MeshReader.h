#pragma once
// Turns the mesh nodes of an imported scene into the job's parts, vertices and vertex weights,
// with their skin bones, diffuse texture names, the split by material and the job's MeshSettings
// overrides. A node's meshes (the importer gives one per material) are read together as one
// source mesh. The tool runs on one thread.

#include <cstdint>
#include <vector>

#include "Shared/Foundation/Matrix.h"
#include "Tekkel/Convert/ModelData.h"

class SourceScene;

// A source mesh that produced parts, in reading order: the animation sampling meets the same
// meshes, and their bones, again.
struct ReadMeshRecord
{
  int32_t mNode = -1;
  std::vector<int32_t> mBoneNodes; // the node of each bone the mesh created, in bone order
};

class MeshReader
{
public:
  MeshReader(ModelData& data, const SourceScene& scene);

  // Reads every mesh node, depth first in child order.
  void ReadMeshes();
  const std::vector<ReadMeshRecord>& Meshes() const { return mMeshes; }

  // The texture name of a texture file name: its file name with the extension ".dds".
  static std::string TextureName(const std::string& fileName);
  // Applies one MeshSettings entry to a part, with the console lines of its overrides.
  static void ApplyMeshSettings(const MeshSettings& settings, Tekkel::ModelPart& part);

private:
  // One source mesh as it is read: where its control points start in each of the node's
  // meshes, and per triangle the ordinal of the node's mesh it came from (its material).
  struct SourceMeshParts
  {
    std::vector<uint32_t> mControlPointStart; // per mesh of the node
    uint32_t mControlPoints = 0;
    std::vector<std::vector<BoneWeight>> mWeights; // per control point
    std::vector<int32_t> mTriangleMaterials;
  };

  void ReadMesh(int32_t node);
  void ReadSkin(int32_t node, SourceMeshParts& parts, ReadMeshRecord& record);
  void ReadPolygons(int32_t node, SourceMeshParts& parts);
  void ReadTexture(int32_t node);
  int SplitByMaterial(const SourceMeshParts& parts);

  ModelData& mData;
  const SourceScene& mScene;
  std::vector<Matrix> mGlobal; // every node's global transform in the default pose
  std::vector<ReadMeshRecord> mMeshes;
};
