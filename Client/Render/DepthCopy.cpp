/*
 * Copies a depth buffer into a one-channel float target by drawing a single triangle whose pixel
 * shader reads the source. Create makes the target and requests the shaders for its sample count;
 * Copy then sets all the state it needs and does not restore the caller's.
 */
#include "Client/Render/DepthCopy.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/DepthTexture.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GfxFormat.h"

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kSourceSlot = 0;
} // namespace

int DepthCopy::Create(uint32_t width, uint32_t height, uint32_t samples)
{
  if (int result = mTarget.Create(width, height, eGfxFormatR32Float, samples); result < 0)
    return result;
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  // Sample counts of 0 and 1 both give MULTISAMPLE 1, and 4 gives 4.
  const std::vector<ShaderDefine> defines{{"MULTISAMPLE", std::to_string(samples < 2 ? 1 : samples)}};
  mVertexShader = shaders.GetShader("Shaders\\DepthCopy.vs", "DepthCopyVertexShader", "vs", defines, nullptr, false);
  mPixelShader = shaders.GetShader("Shaders\\DepthCopy.ps", "DepthCopyPixelShader", "ps", defines, nullptr, false);
  return mVertexShader && mPixelShader ? 0 : -1;
}

void DepthCopy::Release()
{
  // Only the target is freed. The shaders are borrowed, and clearing their pointers makes a later
  // Copy return false.
  mTarget.Release();
  mVertexShader = nullptr;
  mPixelShader = nullptr;
}

bool DepthCopy::Copy(const DepthTexture& source)
{
  GfxTexture* target = mTarget.GetView();
  if (!target || !source.mShaderView || !mVertexShader || !mPixelShader)
    return false;
  Graphics& graphics = *gGraphics;
  gDevice->SetRenderTargets({&target, 1}, nullptr);
  gDevice->SetViewport(mTarget.mViewport);
  graphics.SetDepthState(kDepthOff);
  graphics.SetBlendState(kBlendOpaque);
  graphics.SetRasterState(kRasterCullNone);
  // Without an input layout the vertex shader has to form the three corners from the vertex
  // number.
  gDevice->SetInputLayout(nullptr);
  mVertexShader->BindShader();
  mPixelShader->BindShader();
  gDevice->SetTexture(ePixelStage, kSourceSlot, source.mShaderView);
  gDevice->Draw(3, 0);
  // Unbinds the source so that it can serve as a depth target again without still being bound for
  // reading.
  gDevice->SetTexture(ePixelStage, kSourceSlot, nullptr);
  return true;
}
