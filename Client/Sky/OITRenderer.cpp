/*
 * Gathers a pass's transparent draws in two off-screen targets and blends the result over the back
 * buffer with one quad. Initialize must succeed first; each pass then runs ClearTargets,
 * BeginPass, the caller's draws and Composite. The device's draw count, noted in BeginPass and
 * compared in Composite, tells whether anything was drawn, and mTargetsClear carries that answer
 * to the next ClearTargets so that untouched targets are not cleared again.
 */
#include "Client/Sky/OITRenderer.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/DepthTexture.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/MatrixBlock.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"

#include <string>
#include <vector>

OITRenderer* gOITRenderer = nullptr;

namespace
{
constexpr uint32_t kAllSamples = 0xFFFFFFFFu;
} // namespace

GfxBlendDesc OITRenderer::AccumulationBlend()
{
  GfxBlendDesc desc;
  desc.mAlphaToCoverage = false;
  // Without independent blending the first target's blend would serve both targets.
  desc.mIndependentBlend = true;
  desc.mTargets[kAccumulationTarget] = {true, eBlendOne, eBlendOne, eBlendOpAdd, eBlendOne, eBlendOne, eBlendOpAdd, 0xF};
  // Each draw scales what is stored by one minus its source alpha: two draws at 0.5 take 1 to 0.5
  // and then 0.25, in either order.
  desc.mTargets[kRevealageTarget] = {true,        eBlendZero, eBlendInvSrcAlpha, eBlendOpAdd,
                                     eBlendZero, eBlendInvSrcAlpha, eBlendOpAdd, 0xF};
  return desc;
}

OITRenderer::OITRenderer(VertexBufferPool& pool)
    : mQuad(pool)
{
  mQuadIndex = mQuad.AddQuad(0.0f, 0.0f, Graphics::kGuiWidth, Graphics::kGuiHeight);
}

int OITRenderer::Initialize(uint32_t width, uint32_t height, uint32_t samples)
{
  // Newly made targets have no defined contents, so the next ClearTargets must really clear.
  mTargetsClear = false;
  if (int result = mAccumulation.Create(width, height, kAccumulationFormat, samples); result < 0)
    return result;
  if (int result = mRevealage.Create(width, height, kRevealageFormat, samples); result < 0)
    return result;
  if (int result = gDevice->CreateBlendState(AccumulationBlend(), mAccumulationBlend); result < 0)
    return result;
  if (int result = InitShaders(samples); result < 0)
    return result;
  return mMatrix.Create();
}

int OITRenderer::InitShaders(uint32_t samples)
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  // Sample counts 0 and 1 both give the text "1"; 4 gives "4".
  const std::vector<ShaderDefine> defines{{"MULTISAMPLE", std::to_string(samples < 2 ? 1 : samples)}};
  mVertexShader = shaders.GetShader("Shaders\\Order Independent Transparency.vs", "OITVertexShader", "vs", defines,
                                    &mLayout, false);
  mPixelShader = shaders.GetShader("Shaders\\Order Independent Transparency.ps", "OITPixelShader", "ps", defines,
                                   nullptr, false);
  // Composite uses all three without a null test, so a missing one has to fail here.
  return mVertexShader && mLayout && mPixelShader ? 0 : -1;
}

void OITRenderer::ClearTargets()
{
  if (mTargetsClear)
    return;
  const float nothing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // 1 is the neutral start for multiplying, as 0 is for adding.
  const float revealed[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  gDevice->ClearRenderTarget(*mAccumulation.GetView(), nothing);
  gDevice->ClearRenderTarget(*mRevealage.GetView(), revealed);
  mTargetsClear = true;
}

void OITRenderer::BeginPass()
{
  Graphics& graphics = *gGraphics;
  graphics.mDepthView = graphics.GetSceneDepth()->mDepthView;
  GfxTexture* const targets[] = {mAccumulation.GetView(), mRevealage.GetView()};
  gDevice->SetRenderTargets(targets, graphics.mDepthView);
  // With depth writes off, opaque surfaces still hide transparent ones, but transparent ones
  // cannot hide each other.
  graphics.SetDepthState(kDepthTestOnly);
  gDevice->SetViewport(mAccumulation.mViewport);
  gDevice->SetBlendState(mAccumulationBlend.get(), nullptr, kAllSamples);
  mDrawsBeforePass = gDevice->DrawCount();
}

int OITRenderer::Composite()
{
  Graphics& graphics = *gGraphics;
  // Comes before the early return so that both paths leave the back buffer bound, and before the
  // targets are read, since a texture cannot be render target and shader input at once.
  graphics.SetBackBufferRenderTarget();
  // A pass without draws leaves cleared targets, whose composite would change no pixel.
  if (gDevice->DrawCount() == mDrawsBeforePass)
  {
    graphics.SetBlendState(kBlendPremultiplied);
    return 0;
  }
  // Set before the upload, so that a failed upload still leads to a clear in the next pass.
  mTargetsClear = false;
  mMatrix[0] = Transposed(graphics.mGuiProjection);
  if (int result = mMatrix.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(eVertexStage, 0, mMatrix.GetBuffer());
  gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  mPixelShader->BindShader();
  gDevice->SetTexture(ePixelStage, kAccumulationTarget, mAccumulation.GetView());
  gDevice->SetTexture(ePixelStage, kRevealageTarget, mRevealage.GetView());
  graphics.SetBlendState(kBlendPremultiplied);
  mQuad.DrawQuad(mQuadIndex);
  // Unbound again so that the next BeginPass can bind both as render targets.
  gDevice->SetTexture(ePixelStage, kAccumulationTarget, nullptr);
  gDevice->SetTexture(ePixelStage, kRevealageTarget, nullptr);
  return 0;
}
