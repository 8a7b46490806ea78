/*
 * Draws a model mesh by mesh in the pose a deformer holds, either in a colour pass or into a
 * shadow cascade. Both paths multiply the mesh's posed matrix by the world matrix and calculate
 * the bones only when the deformer does not mark them valid, so meshes and passes can share one
 * result. Both return without drawing when the shaders, the model or its vertex buffer are absent;
 * the global graphics and device objects must exist.
 */
#include "Client/Models/DeformedModel.h"

#include "Client/Models/ModelShaderSet.h"
#include "Client/Models/RenderModel.h"
#include "Client/Models/SkinnedMeshSubset.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Shadows/ShadowShader.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Model/Deformer.h"
#include "Shared/Model/Model.h"

namespace DeformedModel
{
Matrix MeshMatrix(const RenderModel& model, Deformer& deformer, size_t index)
{
  const Model& source = *model.GetModel();
  // Read before any check, so `index` must be a valid part number and the model must be set.
  const Matrix& own = source.mParts[index].mMatrix;
  if (deformer.mCurrent.mAnimation < 0 || deformer.mCurrent.mAnimation >= int32_t(source.mAnimations.size()))
    return own;
  int32_t key = deformer.GetKeyFrame(deformer.mCurrent);
  const std::vector<AnimationKey>& keys = source.mAnimations[deformer.mCurrent.mAnimation].mKeys;
  if (key < 0 || key >= int32_t(keys.size()) || keys[key].mPartMatrices.size() <= index)
    return own;
  return keys[key].mPartMatrices[index];
}

void Render(const RenderModel& model, Deformer& deformer, const Matrix& projection, const Matrix& view,
            const Matrix& world, int pass, const SkinnedMeshSubset* subset, const LightGlobals* explicitLight)
{
  ModelShaderSet* shaders = gGraphics->GetModelShaders();
  if (shaders == nullptr || model.GetModel() == nullptr || !model.mBuffers.mVertexBuffer)
    return;
  // Skinning needs both animations and a render model that reports itself skinned; otherwise each
  // mesh moves rigidly under its matrix.
  const bool animated = !model.GetModel()->mAnimations.empty() && model.IsSkinned();
  model.BindBuffers();
  // The subset swaps only the index buffer and still draws the model's vertices, so this comes
  // after BindBuffers.
  if (subset != nullptr)
    gDevice->SetIndexBuffer(subset->mBuffers.mIndexBuffer.get(), 0);
  RenderModel::BindEnvironment();
  for (size_t i = 0; i < model.mMeshes.size(); ++i)
  {
    const RenderMesh& mesh = model.mMeshes[i];
    uint32_t count = mesh.mIndexCount, first = mesh.mFirstIndex;
    if (subset != nullptr)
    {
      // Ranges run parallel to the meshes, so past their end no later mesh has one either.
      if (i >= subset->mRanges.size())
        break;
      count = subset->mRanges[i].mCount;
      first = subset->mRanges[i].mFirst;
    }
    bool multisampleUV = false;
    if (count == 0 || !mesh.Bind(pass, explicitLight == nullptr, false, multisampleUV))
      continue;
    Matrix draw = MeshMatrix(model, deformer, i) * world;
    if (animated)
    {
      if (!deformer.mBonesValid)
        deformer.CalculateBones();
      shaders->SetSkinned(draw, view, projection, deformer.mSkinningMatrices, RenderModel::HasTangents(),
                          mesh.mNormalMap != nullptr, multisampleUV, explicitLight);
    }
    else
      shaders->Set(draw, view, projection, RenderModel::HasTangents(), mesh.mNormalMap != nullptr, multisampleUV);
    gDevice->DrawIndexed(count, first, 0);
    // Back-face culling is set again after each draw so that a different raster state does not
    // reach the next mesh.
    gGraphics->SetRasterState(kRasterCullBack);
  }
}

void RenderShadow(const RenderModel& model, Deformer& deformer, const Matrix& lightProjection, const Matrix& lightView,
                  const Matrix& world)
{
  ModelShaderSet* shaders = gGraphics->GetModelShaders();
  ShadowShader* shadow = gGraphics->GetShadowShader();
  if (shaders == nullptr || shadow == nullptr || model.GetModel() == nullptr || !model.mBuffers.mVertexBuffer)
    return;
  const bool animated = !model.GetModel()->mAnimations.empty() && model.IsSkinned();
  model.BindBuffers();
  for (size_t i = 0; i < model.mMeshes.size(); ++i)
  {
    const RenderMesh& mesh = model.mMeshes[i];
    Matrix draw = MeshMatrix(model, deformer, i) * world;
    if (animated)
    {
      if (!deformer.mBonesValid)
        deformer.CalculateBones();
      shaders->UploadBones(deformer.mSkinningMatrices);
    }
    bool cutOut = mesh.BindShadowCutOut();
    if (gGraphics->SetMatrices(draw, lightView, lightProjection, Fpt3()) >= 0)
      shadow->BindVertexShader(animated, RenderModel::HasTangents());
    gDevice->DrawIndexed(mesh.mIndexCount, mesh.mFirstIndex, 0);
    // The cut-out pixel shader must go, or the next mesh, if it is not cut out, would run it too.
    if (cutOut)
      gDevice->SetPixelShader(nullptr);
  }
}
} // namespace DeformedModel
