/*
 * Turns a loaded model into one vertex buffer, one index buffer and a list of meshes, then draws
 * the meshes that belong to a pass. Create sizes the mesh list, has CreateMesh fill each entry and
 * append its indices to a shared list, and uploads that list last, once it is complete. Render
 * binds the buffers and environment cubes once, then lets each mesh bind its own state and skips
 * those that decline the pass.
 */
#include "Client/Models/RenderModel.h"

#include "Client/Models/ModelShaderSet.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GfxFormat.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Model/Model.h"

namespace
{
constexpr uint32_t kEnvironmentSlot = 5;
constexpr uint32_t kIrradianceSlot = 6;
constexpr uint32_t kCubeSamplerSlot = 3;

// An optional texture: none when the file does not exist.
Texture* OptionalTexture(const std::string& name)
{
  if (name.empty() || !FileSystem::FileExists(name))
    return nullptr;
  return gTextureManager->GetTexture(name, false);
}

// Normal maps of two channels hold x and y only; the shader rebuilds z.
bool IsTwoChannel(const Texture* texture)
{
  if (texture == nullptr)
    return false;
  switch (texture->mFormat)
  {
  case eGfxFormatR32G32Float:
  case eGfxFormatR16G16Float:
  case eGfxFormatR16G16Unorm:
  case eGfxFormatR8G8Unorm:
  case eGfxFormatBC5Unorm:
    return true;
  default:
    return false;
  }
}
} // namespace

void RenderModel::Create(const Model& model, bool skinnedRequest)
{
  mModel = &model;
  // A skinned request for a model without animations falls back to the static vertices. Stride
  // reads this flag too, so it must agree with the vertex type uploaded at the end of Create.
  mSkinned = skinnedRequest && !model.mAnimations.empty();
  size_t total = 0;
  for (const ModelPart& part : model.mParts)
    total += part.mIndices.size();
  std::vector<uint32_t> indices;
  indices.reserve(total);
  mMeshes.assign(model.mParts.size(), RenderMesh());
  bool unknownKind = false;
  for (size_t i = 0; i < model.mParts.size(); ++i)
  {
    unknownKind |= !MeshKind::IsKnown(model.mParts[i].mShaderType);
    // The index count so far becomes the part's first index, so it is read before CreateMesh
    // appends. Parts of 300 and 120 indices start at 0 and 300. The values go in unshifted because
    // all parts address the same vertex buffer.
    CreateMesh(i, uint32_t(indices.size()), indices);
  }
  if (mSkinned && model.mBones.size() > ModelShaderSet::kMaxBones)
    LOG_WARNING("Model " + model.mName + " has " + std::to_string(model.mBones.size()) + " bones; only the first " +
                std::to_string(ModelShaderSet::kMaxBones) + " are posed");
  if (unknownKind)
    LOG_WARNING("Model " + model.mName + " has meshes of an unknown material kind; they are drawn as plain models");
  if (mSkinned)
    mBuffers.Create(model.mSkinnedVertices.data(), model.mSkinnedVertices.size(), sizeof(SkinnedVertex), indices);
  else
    mBuffers.Create(model.mVertices.data(), model.mVertices.size(), sizeof(ModelVertex), indices);
}

void RenderModel::CreateMesh(size_t index, uint32_t firstIndex, std::vector<uint32_t>& indices)
{
  const ModelPart& part = mModel->mParts[index];
  RenderMesh& mesh = mMeshes[index];
  mesh.mIndexCount = uint32_t(part.mIndices.size());
  mesh.mFirstIndex = firstIndex;
  mesh.mMaterialKind = MeshKind::IsKnown(part.mShaderType) ? part.mShaderType : eModel;
  mesh.mMaterialValues[0] = part.mRoughness;
  mesh.mMaterialValues[1] = part.mMetalness;
  // The diffuse name goes to the texture manager unchecked, while the optional maps below become
  // null when their file does not exist.
  mesh.mDiffuse = gTextureManager->GetTexture(part.mTextures[ModelPart::eTexture], true);
  mesh.mNormalMap = OptionalTexture(part.mTextures[ModelPart::eNormalMap]);
  mesh.mMetalness = OptionalTexture(part.mTextures[ModelPart::eMetallicMap]);
  mesh.mRoughness = OptionalTexture(part.mTextures[ModelPart::eRoughnessMap]);
  mesh.mCompressedNormalMap = IsTwoChannel(mesh.mNormalMap);
  indices.insert(indices.end(), part.mIndices.begin(), part.mIndices.end());
}

void RenderModel::Release()
{
  // Render tests the index buffer, so a released model draws nothing until Create runs again.
  mBuffers.Release();
  mMeshes.clear();
}

void RenderModel::BindBuffers() const
{
  mBuffers.Bind(Stride());
}

void RenderModel::BindEnvironment()
{
  // A missing cube binds a null view, which keeps the slot from holding an earlier texture.
  auto view = [](const Texture* texture) { return texture != nullptr ? texture->GetView() : nullptr; };
  gDevice->SetTexture(ePixelStage, kEnvironmentSlot, view(gGraphics->mEnvironmentCube));
  gDevice->SetTexture(ePixelStage, kIrradianceSlot, view(gGraphics->mIrradianceCube));
  gSamplerStates->Bind(kCubeSamplerSlot, SamplerStates::kLinearWrap);
}

void RenderModel::Render(const Matrix& world, int pass) const
{
  ModelShaderSet* shaders = gGraphics->GetModelShaders();
  if (shaders == nullptr || !mBuffers.mIndexBuffer)
    return;
  BindBuffers();
  BindEnvironment();
  for (const RenderMesh& mesh : mMeshes)
  {
    bool multisampleUV = false;
    // Bind runs before Set because it reports through multisampleUV which vertex permutation Set
    // has to pick.
    if (!mesh.Bind(pass, false, false, multisampleUV))
      continue;
    shaders->Set(world, gGraphics->mView, gGraphics->mProjection, HasTangents(), mesh.mNormalMap != nullptr,
                 multisampleUV);
    gDevice->DrawIndexed(mesh.mIndexCount, mesh.mFirstIndex, 0);
  }
}
