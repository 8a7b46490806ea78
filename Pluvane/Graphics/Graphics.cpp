/*
 * Owns the device and the objects made from it, and draws the frame. Initialize makes the device,
 * swap chain, depth buffer and fixed states and then the shaders; CreateSamplers is a separate
 * step that has to come before the first Render. Render clears the back buffer, draws the map
 * preview opaque, blends the status text over it and presents. The first negative result ends a
 * start-up step and is passed to the caller, and what was already made stays until Shutdown.
 */
#include "Pluvane/Graphics/Graphics.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <array>

namespace Pluvane
{
namespace
{
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kFloat4Bytes = 16;

const float kNoBlendFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

Graphics::Graphics() = default;

Graphics::~Graphics()
{
  Shutdown();
}

// Maps left to -1, right to 1, bottom to -1, top to 1, nearZ to 0 and farZ to 1. The offsets sit
// in the last row because vectors are rows. With left 0 and right 800, x = 0 gives -1 and x = 800
// gives 2 - 1 = 1. Equal opposite bounds would divide by zero.
Matrix Graphics::OrthoOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ)
{
  const float values[16] = {2.0f / (right - left),
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            2.0f / (top - bottom),
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            1.0f / (farZ - nearZ),
                            0.0f,
                            (left + right) / (left - right),
                            (top + bottom) / (bottom - top),
                            nearZ / (nearZ - farZ),
                            1.0f};
  return Matrix::FromFloats(values);
}

int Graphics::Initialize(NativeWindow& window, int width, int height, const SettingsFile& settings,
                         const std::string& programFolder, InputLayoutCache& layouts)
{
  mVSync = settings.GetBool("VSync");
  settings.GetFloat("Z Near"); // read for its warning only; it takes no part
  mZFar = settings.GetFloat("Z Far");
  int multiSample = settings.GetInt("MultiSample");
  // A setting of 0, 1 or less means no multisampling, which is one sample per pixel. The test also
  // keeps a negative number from turning into a huge unsigned one.
  uint32_t samples = multiSample > 1 ? uint32_t(multiSample) : 1u;
  if (int result = InitializeDevice(window, width, height, samples); result < 0)
  {
    LOG_ERROR("Could not initialize Direct3D.");
    return result;
  }
  return CreateShaders(programFolder, layouts);
}

int Graphics::InitializeDevice(NativeWindow& window, int width, int height, uint32_t samples)
{
  if (int result = GfxDevice::Create(window, mDevice); result < 0)
    return result;
  // Other code, such as the DDS writer, reaches the device through this global, so it is set as
  // soon as the device exists.
  gDevice = mDevice.get();
  const GfxAdapterDesc& adapter = mDevice->Adapter();
  // Shifting by 20 turns bytes into megabytes: 8589934592 gives 8192.
  LOG_DETAIL("Video card: " + adapter.mName + " With " + std::to_string(adapter.mDedicatedVideoMemory >> 20) +
             " MB VRAM");
  GfxSwapChainDesc chain;
  chain.mWidth = uint32_t(width);
  chain.mHeight = uint32_t(height);
  chain.mFormat = eGfxFormatR8G8B8A8Unorm;
  chain.mSamples = samples;
  if (int result = mDevice->CreateSwapChain(chain); result < 0)
    return result;
  // The depth buffer is bound together with the back buffer, so both need the same size and sample
  // count.
  if (int result = mDepth.Create(uint32_t(width), uint32_t(height), eGfxFormatD24UnormS8Uint, samples); result < 0)
    return result;
  if (int result = CreateStates(samples); result < 0)
    return result;
  mViewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
  // Bottom is the height and top is 0, so y grows downwards and positions are window pixels. In a
  // window 600 high, y = 0 maps to 1 (the top edge) and y = 600 to -1.
  mOrtho = OrthoOffCenter(0.0f, float(width), float(height), 0.0f, 0.01f, 1.0f);
  SetDepthOn();
  mDevice->SetRasterState(mRaster.get());
  BindBackBuffer();
  return 0;
}

// The depth and blend descriptions are each used twice with only the enable flag changed, so the
// on and off states agree in everything else. The depth-off state therefore keeps the stencil
// settings.
int Graphics::CreateStates(uint32_t samples)
{
  GfxDepthStencilDesc depth;
  depth.mStencilEnable = true;
  depth.mFront = {eStencilKeep, eStencilIncrement, eStencilKeep, eCompareAlways};
  depth.mBack = {eStencilKeep, eStencilDecrement, eStencilKeep, eCompareAlways};
  if (int result = mDevice->CreateDepthState(depth, mDepthOn); result < 0)
    return result;
  depth.mDepthEnable = false;
  if (int result = mDevice->CreateDepthState(depth, mDepthOff); result < 0)
    return result;

  GfxRasterDesc raster;
  raster.mMultisample = samples > 1;
  if (int result = mDevice->CreateRasterState(raster, mRaster); result < 0)
    return result;

  GfxBlendDesc blend;
  // The source colour is added in full and the target is scaled by 1 - alpha, which suits colours
  // already multiplied by their alpha. A source of 0.5 with alpha 0.5 over a target of 1.0 gives
  // 0.5 + 0.5 = 1.0. The alpha written is the source's own.
  blend.mTargets[0] = {true, eBlendOne, eBlendInvSrcAlpha, eBlendOpAdd, eBlendOne, eBlendZero, eBlendOpAdd, 0xF};
  if (int result = mDevice->CreateBlendState(blend, mBlendOn); result < 0)
    return result;
  blend.mTargets[0].mEnable = false;
  return mDevice->CreateBlendState(blend, mBlendOff);
}

int Graphics::CreateShaders(const std::string& folder, InputLayoutCache& layouts)
{
  const ShaderFile guiVertex{"GUI.vs", "GUIVertexShader"};
  const ShaderFile cellVertex{"CA.vs", "CAVertexShader"};
  const ShaderFile gui[] = {{"GUI.ps", "GUIPixelShader"}};
  const ShaderFile water[] = {{"CA-Water.ps", "CAWaterPixelShader"}};
  const ShaderFile erosion[] = {{"CA-Erosion.ps", "CAErosionPixelShader"}};
  // The order gives the entry numbers: 0 is the water edge and 1 the land edge.
  const ShaderFile edge[] = {{"CA-EdgeShader.ps", "CAEdgeWaterPixelShader"},
                             {"CA-EdgeShader.ps", "CAEdgeLandPixelShader"}};
  const ShaderFile preview[] = {{"RenderPreview.ps", "RenderPreviewPixelShader"}};
  const ShaderFile colorSwap[] = {{"ColorSwap.ps", "ColorSwapPixelShader"}};
  // One row of the start-up table. mShader refers to the Graphics member itself, so the loop fills
  // the members in place even though the rows are const. mPixels only views the local arrays
  // above, which have to outlive the loop.
  struct Made
  {
    ShaderObject& mShader;
    ShaderFile mVertex;
    std::span<const ShaderFile> mPixels;
    uint32_t mVertexBytes;
    uint32_t mPixelBytes;
    const char* mFailure;
  };
  const std::array<Made, 6> made{{
    {mGuiShader, guiVertex, gui, kMatrixBytes, 0, "Could not initialize the gui shader."},
    {mWaterShader, cellVertex, water, 0, kFloat4Bytes, "Could not initialize the cellular shader."},
    {mErosionShader, cellVertex, erosion, 0, kFloat4Bytes, "Could not initialize the erosion shader."},
    {mEdgeShader, cellVertex, edge, 0, kFloat4Bytes, "Could not initialize the edge shader."},
    {mPreviewShader, guiVertex, preview, kMatrixBytes, 0, "Could not initialize the Render Preview shader."},
    {mColorSwapShader, cellVertex, colorSwap, kMatrixBytes, kMatrixBytes,
     "Could not initialize the Color Swap shader."},
  }};
  // Stops at the first failure, so only that shader's text is logged.
  for (const Made& shader : made)
    if (int result = shader.mShader.Initialize(folder, shader.mVertex, shader.mPixels, shader.mVertexBytes,
                                               shader.mPixelBytes, layouts);
        result < 0)
    {
      LOG_ERROR(shader.mFailure);
      return result;
    }
  return 0;
}

int Graphics::CreateSamplers()
{
  GfxSamplerDesc desc;
  desc.mFilter = eFilterMinMagMipPoint;
  desc.mAddressU = desc.mAddressV = desc.mAddressW = eAddressBorder;
  desc.mComparison = eCompareAlways;
  // Both roles get a sampler from the same description. They remain two objects, picked by the
  // role's number.
  for (GfxPtr<GfxSampler>& sampler : mSamplers)
    if (int result = mDevice->CreateSampler(desc, sampler); result < 0)
      return result;
  return 0;
}

// Runs once from the engine and again from the destructor; the second call finds no device and
// returns. The objects made from the device are released before it.
void Graphics::Shutdown()
{
  if (!mDevice)
    return;
  mGuiShader = {};
  mWaterShader = {};
  mErosionShader = {};
  mEdgeShader = {};
  mPreviewShader = {};
  mColorSwapShader = {};
  for (GfxPtr<GfxSampler>& sampler : mSamplers)
    sampler.reset();
  mDepthOn.reset();
  mDepthOff.reset();
  mBlendOn.reset();
  mBlendOff.reset();
  mRaster.reset();
  mDepth = {};
  // Cleared before the device goes, so the global doesn't dangle, and only if it still points at
  // this device.
  if (gDevice == mDevice.get())
    gDevice = nullptr;
  mDevice.reset();
}

GfxSampler* Graphics::Sampler(SamplerRole role) const
{
  // The role's value is the array index, so a new role needs a larger array too.
  return mSamplers[role].get();
}

uint32_t Graphics::MaxTextureSize() const
{
  // Returns 0 while there is no device.
  return mDevice ? mDevice->MaxTextureSize() : 0;
}

// Clears the back buffer and the main depth buffer directly, without binding them. Depth 1.0 is
// the far end of the viewport's range.
void Graphics::BeginScene(float red, float green, float blue, float alpha)
{
  const float colour[4] = {red, green, blue, alpha};
  mDevice->ClearRenderTarget(*mDevice->BackBuffer(), colour);
  mDevice->ClearDepth(*mDepth.mTexture, 1.0f);
}

// The target, depth buffer and viewport are set together, so a pass that drew into a texture of
// another size can return to the window with one call.
void Graphics::BindBackBuffer()
{
  GfxTexture* target = mDevice->BackBuffer();
  mDevice->SetRenderTargets({&target, 1}, mDepth.mDepthView);
  mDevice->SetViewport(mViewport);
}

void Graphics::SetDepthOn()
{
  mDevice->SetDepthState(mDepthOn.get(), 1);
}

void Graphics::SetDepthOff()
{
  mDevice->SetDepthState(mDepthOff.get(), 1);
}

void Graphics::SetBlendOn()
{
  // The full mask lets a draw write every sample. The blend factor is passed along but neither
  // state uses it.
  mDevice->SetBlendState(mBlendOn.get(), kNoBlendFactor, 0xFFFFFFFF);
}

void Graphics::SetBlendOff()
{
  mDevice->SetBlendState(mBlendOff.get(), kNoBlendFactor, 0xFFFFFFFF);
}

// Expects the back buffer to be bound already: BeginScene clears it but doesn't bind it. The
// simulation's passes have to be done by now, because the preview reads the textures handed over
// in the content.
void Graphics::Render(const FrameContent& content, const VertexBufferPool& pool)
{
  BeginScene(0.0f, 0.0f, 0.0f, 1.0f);
  SetBlendOn();
  SetDepthOff();
  mDevice->SetTopology(eTopologyTriangleList);

  mPreviewShader.SetVertexMatrix(mOrtho);
  mPreviewShader.Activate(0, Sampler(eDrawSampler));
  // The preview replaces what is below it, whatever alpha its shader returns.
  SetBlendOff();
  mDevice->SetTexture(ePixelStage, 0, content.mTerrain);
  mDevice->SetTexture(ePixelStage, 1, content.mWater);
  // Six indices are one quad, starting where the quad was added to the batch.
  if (content.mPreviewBatch)
    pool.DrawBatch(*content.mPreviewBatch, content.mPreviewStart, 6);
  // Unbinds the two maps after drawing, because a texture can't be read by a shader and be a
  // render target at the same time, and a later pass may draw into them.
  mDevice->SetTexture(ePixelStage, 0, nullptr);
  mDevice->SetTexture(ePixelStage, 1, nullptr);

  // Text comes second and with blending on, so the map shows through around the letters. Depth is
  // still off, so the draw order alone decides what is on top.
  SetBlendOn();
  mGuiShader.SetVertexMatrix(mOrtho);
  mGuiShader.Activate(0, Sampler(eDrawSampler));
  // An absent or empty batch skips the draw; the frame is still presented.
  if (content.mTextBatch && content.mTextBatch->mIndexCount > 0)
  {
    if (content.mTextPage)
      mDevice->SetTexture(ePixelStage, 0, content.mTextPage);
    pool.DrawBatch(*content.mTextBatch, 0, content.mTextBatch->mIndexCount);
  }

  // Leaves blending off and depth on for whatever draws next, the same depth state that
  // InitializeDevice set.
  SetBlendOff();
  SetDepthOn();
  // An interval of 1 waits for the vertical blank, and 0 presents at once.
  mDevice->Present(mVSync ? 1 : 0);
}
} // namespace Pluvane
