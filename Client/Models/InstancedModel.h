#pragma once
// The world objects that share a model, drawn with hardware instancing: every frame each visible
// object adds one instance (its transposed world matrix with the scale, and up to eight lights
// that reach it), the flush hands the records to the dynamic vertex pool (format 5), and each
// mesh is drawn with one instanced draw per group of 512 instances in passes 0 and 1, and with one
// into each shadow cascade. Once an object brings its own mesh matrices, each mesh keeps its own
// instance list. Owned by the model render cache; the model by the model manager. Main thread.

#include "Client/Models/RenderModel.h"
#include "Client/Render/ConstantBuffer.h"
#include "Shared/Foundation/Matrix.h"

#include <array>
#include <cstdint>
#include <vector>

class LightList;
class Model;
struct VertexBatch;

class InstancedModel
{
public:
  static constexpr uint32_t kGroupSize = 512;
  static constexpr uint32_t kLightsPerInstance = 8;
  static constexpr uint32_t kLightCountSlot = 2;
  static constexpr uint32_t kLightIndexSlot = 3;

  // One instance as the instanced layout reads it: the world matrix transposed, its rotation
  // part scaled, the position in the w components of rows 0 to 2.
  struct Record
  {
    float mRows[4][4];
  };
  // A 16-byte constant row of which the shader reads the first int.
  struct LightSlot
  {
    int32_t mValue = 0;
    int32_t mUnused[3] = {0, 0, 0};
  };

  static Record MakeRecord(const Matrix& world, float scale);

  // An empty set with one batch; the cache then calls Create.
  InstancedModel();
  ~InstancedModel();
  InstancedModel(const InstancedModel&) = delete;
  InstancedModel& operator=(const InstancedModel&) = delete;

  // The model whose instances are gathered (Create sets it too).
  void SetModel(const Model& model) { mModel = &model; }
  // The render model (without skinning) and the two light constant buffers. 0, or the first
  // buffer's negative result.
  int Create(const Model& model);
  // GPU objects and batches go (before the device); the record stays usable as an empty set.
  void Release();

  // One instance this frame, with the lights of the object's cell and its mesh matrices (null or
  // empty: none). Lists shorter than the meshes give the remaining meshes the world matrix.
  void AddInstance(const Matrix& world, float scale, const LightList* lights, const std::vector<Matrix>* meshMatrices);
  // Moves the frame's records into the batches; before the vertex pool's upload.
  void FlushInstances();
  void Render(int pass);
  // All instances into the shadow cascade being rendered, one draw per mesh.
  void RenderShadow();

  const Model* GetModel() const { return mModel; }
  const RenderModel& GetRenderModel() const { return mRenderModel; }
  uint32_t InstanceCount() const { return mInstanceCount; }
  bool PerMeshMode() const { return mPerMesh; }
  const std::vector<VertexBatch*>& Batches() const { return mBatches; }
  const std::vector<std::vector<Record>>& InstanceLists() const { return mInstances; }
  const std::vector<LightSlot>& LightCounts() const { return mLightCounts; }
  const std::vector<LightSlot>& LightIndices() const { return mLightIndices; }
  // The records the last Render uploaded for its last group, and the first instance of each group
  // it drew (the vertex offset of the instance stream, in records).
  const std::vector<uint32_t>& LastGroupStarts() const { return mGroupStarts; }

private:
  void SwitchToPerMesh();
  void ChooseLights(uint32_t instance, Fpt3 position, const LightList* lights);
  int UploadGroup(uint32_t first, uint32_t count);
  void DrawGroup(int pass, uint32_t first, uint32_t count);

  const Model* mModel = nullptr;
  RenderModel mRenderModel;
  std::vector<VertexBatch*> mBatches;
  std::vector<std::vector<Record>> mInstances;
  bool mPerMesh = false;
  uint32_t mInstanceCount = 0;
  ConstantBuffer<LightSlot> mLightCountBuffer;
  ConstantBuffer<LightSlot> mLightIndexBuffer;
  std::vector<LightSlot> mLightCounts;
  std::vector<LightSlot> mLightIndices;
  std::vector<uint32_t> mGroupStarts;
};
