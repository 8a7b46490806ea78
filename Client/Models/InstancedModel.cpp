/*
 * Collects the instances of one model during a frame and draws them with instanced draws.
 * AddInstance appends a transposed matrix and a choice of lights, FlushInstances copies the
 * matrices into vertex batches and empties the lists, and Render and RenderShadow then draw from
 * the batches. The light choices are not flushed: Render reads them straight from the vectors, so
 * adding instances for the next frame must wait until Render is done. Instance number k means the
 * same object in every mesh's list and in the light arrays.
 */
#include "Client/Models/InstancedModel.h"

#include "Client/Lights/Light.h"
#include "Client/Lights/LightList.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/ModelShaderSet.h"
#include "Client/Render/Graphics.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/VertexBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Model/Model.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kInstanceStreamSlot = 1;

float DistanceSquared(Fpt3 a, Fpt3 b)
{
  Fpt3 d = a - b;
  return d.mX * d.mX + d.mY * d.mY + d.mZ * d.mZ;
}
} // namespace

// Rows 0 to 2 of the record hold the x, y and z components of the matrix's four vectors. With
// scale 2 and position (5, 6, 7), row 0 is 2 * right.x, 2 * up.x, 2 * forward.x, 5; the position
// and row 3 stay unscaled.
InstancedModel::Record InstancedModel::MakeRecord(const Matrix& world, float scale)
{
  const Fpt3* rows[4] = {&world.mRight, &world.mUp, &world.mForward, &world.mPos};
  const float w[4] = {world.mRightW, world.mUpW, world.mForwardW, world.mPosW};
  Record record;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
    {
      // Element (column, row) of the world matrix: column's row vector, row'th component.
      const float* source = &rows[column]->mX;
      float value = row < 3 ? source[row] : w[column];
      record.mRows[row][column] = column < 3 && row < 3 ? value * scale : value;
    }
  return record;
}

InstancedModel::InstancedModel()
{
  // A null batch still takes its place, so index 0 exists and the drawing methods can test it.
  mBatches.push_back(gVertexBufferPool != nullptr ? gVertexBufferPool->CreateBatch(eVertexFormatInstance) : nullptr);
  mInstances.resize(1);
}

InstancedModel::~InstancedModel()
{
  Release();
}

int InstancedModel::Create(const Model& model)
{
  SetModel(model);
  mRenderModel.Create(model, false);
  if (int result = mLightCountBuffer.Create(kGroupSize); result < 0)
    return result;
  // 512 instances times 8 lights make 4096 slots of 16 bytes, 64 KiB.
  return mLightIndexBuffer.Create(kGroupSize * kLightsPerInstance);
}

void InstancedModel::Release()
{
  mRenderModel.Release();
  for (VertexBatch*& batch : mBatches)
  {
    if (batch != nullptr && gVertexBufferPool != nullptr)
      gVertexBufferPool->FreeBatch(batch);
    // Entries become null but stay in the vector, which keeps batch and list numbers matched.
    batch = nullptr;
  }
  mLightCountBuffer.Release();
  mLightIndexBuffer.Release();
  mInstanceCount = 0;
}

void InstancedModel::SwitchToPerMesh()
{
  mPerMesh = true;
  size_t meshes = std::max<size_t>(mModel != nullptr ? mModel->mParts.size() : 1, 1);
  // The instances gathered so far are copied to every new list, so that all lists stay equally
  // long; nothing here switches back.
  mInstances.resize(meshes, mInstances[0]);
  while (mBatches.size() < meshes)
    mBatches.push_back(gVertexBufferPool != nullptr ? gVertexBufferPool->CreateBatch(eVertexFormatInstance) : nullptr);
}

void InstancedModel::AddInstance(const Matrix& world, float scale, const LightList* lights,
                                 const std::vector<Matrix>* meshMatrices)
{
  // The new instance's number, read before the record is appended.
  const uint32_t k = uint32_t(mInstances[0].size());
  bool withMeshMatrices = meshMatrices != nullptr && !meshMatrices->empty();
  if (withMeshMatrices && !mPerMesh)
    SwitchToPerMesh();
  if (mPerMesh)
    for (size_t i = 0; i < mInstances.size(); ++i)
    {
      bool own = withMeshMatrices && i < meshMatrices->size();
      mInstances[i].push_back(MakeRecord(own ? (*meshMatrices)[i] * world : world, scale));
    }
  else
    mInstances[0].push_back(MakeRecord(world, scale));
  // After a flush k restarts at 0 and these arrays shrink again; slots beyond an instance's count
  // may hold values from an earlier frame.
  mLightIndices.resize(size_t(kLightsPerInstance) * (k + 1));
  mLightCounts.resize(k + 1);
  ChooseLights(k, world.mPos, lights);
}

// The first eight lights within reach in list order; past eight, a nearer light replaces the
// farthest chosen one.
void InstancedModel::ChooseLights(uint32_t instance, Fpt3 position, const LightList* lights)
{
  LightSlot* slots = &mLightIndices[size_t(instance) * kLightsPerInstance];
  float distances[kLightsPerInstance] = {};
  int32_t chosen = 0;
  const float radius = mModel != nullptr ? mModel->mBounds.mRadius : 0.0f;
  if (lights != nullptr)
    for (const Light* light : *lights)
    {
      if (light->mTableIndex < 0)
        continue;
      float d2 = DistanceSquared(light->mPosition, position);
      if (chosen < int32_t(kLightsPerInstance))
      {
        // Written before the reach test: if the light fails it, `chosen` stays and the next
        // candidate overwrites this entry.
        distances[chosen] = d2;
        // A light reaches the object when its range touches the bounding sphere: range 10 and
        // radius 2 accept squared distances below 144.
        float reach = light->mDistance + radius;
        if (d2 < reach * reach)
          slots[chosen++].mValue = light->mTableIndex;
        continue;
      }
      int farthest = int(std::max_element(distances, distances + kLightsPerInstance) - distances);
      if (d2 < distances[farthest])
      {
        slots[farthest].mValue = light->mTableIndex;
        distances[farthest] = d2;
      }
    }
  mLightCounts[instance].mValue = chosen;
}

void InstancedModel::FlushInstances()
{
  const uint32_t count = uint32_t(mInstances[0].size());
  // Set even when it is 0, so that last frame's instances are no longer drawn.
  mInstanceCount = count;
  if (count == 0)
    return;
  for (size_t i = 0; i < mBatches.size(); ++i)
  {
    std::vector<Record>& list = mInstances[i];
    if (VertexBatch* batch = mBatches[i])
    {
      batch->mVertices.resize(size_t(count) * sizeof(Record));
      std::memcpy(batch->mVertices.data(), list.data(), batch->mVertices.size());
      batch->mIndices.clear();
      batch->mVertexCount = count;
      batch->mIndexCount = 0;
    }
    // Emptied even without a batch, because the list length numbers the next frame's instances.
    list.clear();
  }
}

int InstancedModel::UploadGroup(uint32_t first, uint32_t count)
{
  // Each group's lights go to the front of the buffers: instance 512 becomes entry 0, and its
  // eight indices come from 4096 on.
  for (uint32_t i = 0; i < count; ++i)
    mLightCountBuffer[i] = mLightCounts[first + i];
  for (uint32_t i = 0; i < count * kLightsPerInstance; ++i)
    mLightIndexBuffer[i] = mLightIndices[size_t(first) * kLightsPerInstance + i];
  if (int result = mLightCountBuffer.Upload(); result < 0)
    return result;
  return mLightIndexBuffer.Upload();
}

void InstancedModel::Render(int pass)
{
  mGroupStarts.clear();
  ModelShaderSet* shaders = gGraphics->GetModelShaders();
  if (mInstanceCount == 0 || shaders == nullptr || mBatches[0] == nullptr || !mRenderModel.mBuffers.mIndexBuffer)
    return;
  // 1200 instances give groups starting at 0, 512 and 1024, the last with 176. Both light buffers
  // are refilled for each group, so a group is drawn before the next is uploaded.
  for (uint32_t first = 0; first < mInstanceCount; first += kGroupSize)
  {
    uint32_t count = std::min(mInstanceCount - first, kGroupSize);
    if (UploadGroup(first, count) < 0)
      return;
    mGroupStarts.push_back(first);
    DrawGroup(pass, first, count);
  }
}

void InstancedModel::DrawGroup(int pass, uint32_t first, uint32_t count)
{
  ModelShaderSet& shaders = *gGraphics->GetModelShaders();
  mRenderModel.BindBuffers();
  // With one shared list the stream is bound once per group; in per-mesh mode each mesh binds its
  // own below.
  if (!mPerMesh)
    gVertexBufferPool->BindVertices(eVertexFormatInstance, kInstanceStreamSlot, mBatches[0]->mBaseVertex + first);
  gDevice->SetConstantBuffer(ePixelStage, kLightCountSlot, mLightCountBuffer.GetBuffer());
  gDevice->SetConstantBuffer(ePixelStage, kLightIndexSlot, mLightIndexBuffer.GetBuffer());
  if (gLightManager != nullptr)
    gLightManager->BindTable();
  for (size_t i = 0; i < mRenderModel.mMeshes.size(); ++i)
  {
    const RenderMesh& mesh = mRenderModel.mMeshes[i];
    bool multisampleUV = false;
    if (!mesh.Bind(pass, true, true, multisampleUV))
      continue;
    if (mPerMesh && i < mBatches.size() && mBatches[i] != nullptr)
      gVertexBufferPool->BindVertices(eVertexFormatInstance, kInstanceStreamSlot, mBatches[i]->mBaseVertex + first);
    shaders.SetInstanced(RenderModel::HasTangents(), mesh.mNormalMap != nullptr, multisampleUV);
    gDevice->DrawIndexedInstanced(mesh.mIndexCount, count, mesh.mFirstIndex, 0, 0);
  }
  gDevice->SetConstantBuffer(ePixelStage, kLightCountSlot, nullptr);
  gDevice->SetConstantBuffer(ePixelStage, kLightIndexSlot, nullptr);
}

void InstancedModel::RenderShadow()
{
  ShadowShader* shadow = gGraphics->GetShadowShader();
  if (mInstanceCount == 0 || shadow == nullptr || gLightManager == nullptr || mBatches[0] == nullptr ||
      !mRenderModel.mBuffers.mIndexBuffer)
    return;
  mRenderModel.BindBuffers();
  // Shadows need no lights, so the groups of 512 fall away and one draw per mesh covers every
  // instance.
  if (!mPerMesh)
    gVertexBufferPool->BindVertices(eVertexFormatInstance, kInstanceStreamSlot, mBatches[0]->mBaseVertex);
  for (size_t i = 0; i < mRenderModel.mMeshes.size(); ++i)
  {
    const RenderMesh& mesh = mRenderModel.mMeshes[i];
    if (mPerMesh && i < mBatches.size() && mBatches[i] != nullptr)
      gVertexBufferPool->BindVertices(eVertexFormatInstance, kInstanceStreamSlot, mBatches[i]->mBaseVertex);
    shadow->SetInstanced(RenderModel::HasTangents(), gLightManager->mLightView, gLightManager->mLightProjection);
    bool cutOut = mesh.BindShadowCutOut();
    gDevice->DrawIndexedInstanced(mesh.mIndexCount, mInstanceCount, mesh.mFirstIndex, 0, 0);
    if (cutOut)
      gDevice->SetPixelShader(nullptr);
  }
}
