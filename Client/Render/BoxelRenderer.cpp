/*
 * Prepares the device for drawing boxes, while the draw calls themselves are left to the caller.
 * After one successful Initialize, a caller runs Begin for the matrices, light and material,
 * BindShaders for the pipeline, and UploadDrawValue whenever the per-draw value changes. The
 * constant buffers are owned here; the shaders and the layout are borrowed from the shader
 * manager.
 */
#include "Client/Render/BoxelRenderer.h"

#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/MaterialManager.h"

// Stops at the first failure and keeps what was made until then, so Release is still needed to
// free it.
int BoxelRenderer::Initialize()
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mVertexShader = shaders.GetShader("Shaders\\Boxel.vs", "BoxelVertexShader", "vs", {}, &mLayout, false);
  if (mVertexShader == nullptr)
    return -1;
  mPixelShader = shaders.GetShader("Shaders\\Boxel.ps", "BoxelPixelShader", "ps", {}, nullptr, false);
  if (mPixelShader == nullptr)
    return -1;
  if (int result = mLighting.Create(); result < 0)
    return result;
  if (int result = mMaterial.Create(); result < 0)
    return result;
  return mDrawValue.Create();
}

BoxelRenderer::Lighting BoxelRenderer::SunLighting()
{
  // The vector's length is about 1.039, so the direction becomes roughly (0.192, 0.192, 0.962),
  // stored with the strength 3 behind it.
  Fpt3 sun(0.2f, 0.2f, 1.0f);
  sun.Normalize();
  return {{{0.4f, 0.4f, 0.4f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {sun.mX, sun.mY, sun.mZ, 3.0f}, {0.1f, 0.1f, 0.1f, 0.0f}}};
}

int BoxelRenderer::Begin(const Matrix& world, const Matrix& view, const Matrix& projection, uint32_t materialIndex)
{
  if (int result = gGraphics->SetMatrices(world, view, projection, gGraphics->mCamera.mPos); result < 0)
    return result;
  mLighting[0] = SunLighting();
  if (int result = mLighting.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(ePixelStage, 0, mLighting.GetBuffer());

  // Without a material list, or for an index it does not hold, the slices fall back to 0 and Begin
  // still succeeds.
  const MaterialTextures* textures = gMaterials ? gMaterials->GetTextureList().At(materialIndex) : nullptr;
  Material& material = mMaterial[0];
  material.mTextures[0] = textures ? textures->mTopIndex : 0;
  material.mTextures[1] = textures ? textures->mSideIndex : 0;
  material.mTextures[2] = textures ? textures->mBottomIndex : 0;
  if (int result = mMaterial.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(ePixelStage, 1, mMaterial.GetBuffer());
  return 0;
}

void BoxelRenderer::BindShaders()
{
  // Dereferences the layout and both shaders, so Initialize must have found them first.
  gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  mPixelShader->BindShader();
}

// Writing mDrawValue[0] changes only the CPU copy; draws see the new value after this call.
int BoxelRenderer::UploadDrawValue()
{
  if (int result = mDrawValue.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(ePixelStage, 2, mDrawValue.GetBuffer());
  return 0;
}

void BoxelRenderer::Release()
{
  mLighting.Release();
  mMaterial.Release();
  mDrawValue.Release();
}
