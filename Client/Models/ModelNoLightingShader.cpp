/*
 * Fetches two vertex forms and one pixel shader from the shader manager, then binds the plain form
 * for draws tinted by a single colour. Initialize must have returned 0 before Set runs, because
 * Set follows the layout and shader pointers without testing them. All draws share one colour
 * block, so each Set replaces the tint of the one before.
 */
#include "Client/Models/ModelNoLightingShader.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"

namespace
{
constexpr const char* kVertexSource = "Shaders\\Model No Lighting.vs";
constexpr const char* kPixelSource = "Shaders\\Model No Lighting.ps";
} // namespace

int ModelNoLightingShader::Initialize()
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mVertexShader = shaders.GetShader(kVertexSource, "ModelVertexShader", "vs", {}, &mLayout, false);
  if (mVertexShader == nullptr)
    return -1;
  // Same source and entry point as above; the extra define alone selects the form with tangents,
  // which needs a layout of its own.
  mNormalMapVertexShader = shaders.GetShader(kVertexSource, "ModelVertexShader", "vs", {{"NORMALMAP_INPUT", "0"}},
                                             &mNormalMapLayout, false);
  if (mNormalMapVertexShader == nullptr)
    return -1;
  mPixelShader = shaders.GetShader(kPixelSource, "ModelPixelShader", "ps", {}, nullptr, false);
  if (mPixelShader == nullptr)
    return -1;
  return mColour.Create();
}

int ModelNoLightingShader::Set(const Matrix& world, const Matrix& view, const Matrix& projection, Fpt3 colour)
{
  // The matrices go first, so a failure here returns before the colour or any binding has changed.
  if (int result = gGraphics->SetMatrices(world, view, projection, Fpt3()); result < 0)
    return result;
  mColour[0] = {{colour.mX, colour.mY, colour.mZ, 1.0f}};
  if (int result = mColour.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(ePixelStage, 0, mColour.GetBuffer());
  gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  mPixelShader->BindShader();
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
  return 0;
}

void ModelNoLightingShader::Release()
{
  mColour.Release();
}
