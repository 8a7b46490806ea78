/*
 * Works out from a mesh's material kind and textures which passes it belongs to and which pixel
 * shader draws it, then binds the pixel side of the draw. PixelPosition answers -1 for a pass the
 * kind takes no part in, and Bind turns that into false so the caller can skip the mesh. Bind also
 * reports whether multisample coordinates are wanted, which the caller needs for the matching
 * vertex shader. BindShadowCutOut is the separate route for shadows of alpha-tested kinds.
 */
#include "Client/Models/RenderMesh.h"

#include "Client/Lights/LightManager.h"
#include "Client/Models/ModelShaderSet.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/Texture.h"
#include "Client/Shadows/ShadowShader.h"
#include "Platform/Gfx/GfxDevice.h"

#include <array>

namespace
{
constexpr uint32_t kDiffuseSlot = 0;
constexpr uint32_t kNormalMapSlot = 1;
constexpr uint32_t kMetalnessSlot = 3;
constexpr uint32_t kRoughnessSlot = 4;

// Indexed by material kind: eModel, eLeaf, eSprite, eGlass, eModelTwoSided, eFur, eFurTwoSided.
constexpr std::array<MeshKind, 7> kKinds{{
  {0, true, true, false, false, false},
  {1, false, true, false, true, true},
  {2, false, true, false, true, true},
  {3, false, false, true, true, false},
  {0, false, true, false, false, false},
  {4, false, true, true, true, true},
  {5, false, true, true, true, true},
}};

GfxTexture* View(const Texture* texture)
{
  return texture != nullptr ? texture->GetView() : nullptr;
}
} // namespace

const MeshKind& MeshKind::Of(int32_t materialKind)
{
  // An unknown kind falls back to entry 0, the plain model, which keeps the index inside the
  // table. IsKnown must therefore accept no kind beyond the seven entries.
  return kKinds[IsKnown(materialKind) ? materialKind : 0];
}

int RenderMesh::NormalMapVariant() const
{
  // The compressed flag counts only when there is a map.
  if (mNormalMap == nullptr)
    return 0;
  return mCompressedNormalMap ? 2 : 1;
}

int RenderMesh::PixelPosition(int pass, bool shadowReceiver, bool instanced) const
{
  const MeshKind& kind = MeshKind::Of(mMaterialKind);
  // Pass 0 is the opaque pass and any other value is checked as transparent. The value also goes
  // into the position unchanged, so callers should pass only 0 or 1.
  if (pass == 0 ? !kind.mOpaquePass : !kind.mTransparentPass)
    return -1;
  return ModelShaderSet::PixelPosition(instanced, kind.mShaderKind, shadowReceiver, NormalMapVariant(),
                                       mRoughness != nullptr, mMetalness != nullptr, pass);
}

bool RenderMesh::Bind(int pass, bool shadowReceiver, bool instanced, bool& multisampleUV) const
{
  // Written before the early return, so the caller has a defined value even when nothing is bound.
  multisampleUV = false;
  int position = PixelPosition(pass, shadowReceiver, instanced);
  ModelShaderSet* shaders = gGraphics->GetModelShaders();
  if (position < 0 || shaders == nullptr)
    return false;
  const MeshKind& kind = MeshKind::Of(mMaterialKind);
  // Both the kind and the setting must allow it; otherwise it stays false.
  if (kind.mMultisampleUV)
    multisampleUV = shaders->MultisampleUV();
  gDevice->SetTexture(ePixelStage, kDiffuseSlot, View(mDiffuse));
  if (gLightManager != nullptr)
    gLightManager->UploadMaterial(mMaterialValues[0], mMaterialValues[1]);
  // A missing map leaves its slot as the previous mesh set it. That does no harm because
  // PixelPosition tests the same pointers, so the chosen permutation is built without the define
  // for that map.
  if (mNormalMap != nullptr)
    gDevice->SetTexture(ePixelStage, kNormalMapSlot, View(mNormalMap));
  if (mMetalness != nullptr)
    gDevice->SetTexture(ePixelStage, kMetalnessSlot, View(mMetalness));
  if (mRoughness != nullptr)
    gDevice->SetTexture(ePixelStage, kRoughnessSlot, View(mRoughness));
  if (CompiledShader* shader = shaders->PixelShader(position))
    shader->BindShader();
  gGraphics->SetRasterState(kind.mCullBack ? kRasterCullBack : kRasterCullNone);
  return true;
}

bool RenderMesh::BindShadowCutOut() const
{
  ShadowShader* shadow = gGraphics->GetShadowShader();
  // Returns before binding anything when the kind casts a solid shadow or there is no shadow
  // shader.
  if (!MeshKind::Of(mMaterialKind).mAlphaTestedShadow || shadow == nullptr)
    return false;
  // The cut-out test samples the diffuse texture, so it and its sampler have to be bound for this
  // draw.
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
  gDevice->SetTexture(ePixelStage, kDiffuseSlot, View(mDiffuse));
  shadow->BindAlphaTested();
  return true;
}
