/*
 * Brings up the device and the objects drawn with it, then handles the start and end of each
 * frame. Initialize works out the GUI scale, creates the device and state tables, reads the view
 * settings and ends with the GUI shader; InitShaders later adds the scene shaders from the options
 * Initialize stored. During a frame the setters bind states and matrices through mDevice, and
 * Present shows the image and holds the main thread back with a ring of fences. Shutdown releases
 * the device after the objects made on it.
 */
#include "Client/Render/Graphics.h"

#include "Client/Models/ModelNoLightingShader.h"
#include "Client/Models/ModelShaderSet.h"
#include "Client/Models/ParticleShader.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/State/ClientState.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/DepthTexture.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Render/RasterizerMemory.h"
#include "Client/Render/SoftwareRendererProfile.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VoxelShader.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

Graphics* gGraphics = nullptr;
GfxDevice* gDevice = nullptr;

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDefaultFov = 75.0f;
constexpr float kDefaultFloraRange = 192.0f;
constexpr int kMinimumDedicatedMemory = 512; // MiB

std::string Text(float value)
{
  return std::to_string(value);
}

// The setting, or `fallback` with a warning when it is not finite or fails `valid`.
template <class Valid>
float CheckedSetting(const SettingsFile& settings, const char* key, float fallback, Valid valid)
{
  float value = settings.GetFloat(key);
  // The finite test is needed beside the validator, because some validators accept everything
  // (FOV, flora range) and infinity would pass a plain lower bound.
  if (std::isfinite(value) && valid(value))
    return value;
  LOG_WARNING(std::string(key) + " " + Text(value) + " is out of range; using " + Text(fallback));
  return fallback;
}

// value / scale rounded down to a whole pixel, times scale.
float SnapAxis(float value, float scale)
{
  float quotient = value / scale;
  // A quotient outside the int range, or NaN, which fails the comparisons, goes back unsnapped.
  // Otherwise, with scale 1.5, a value of 100 gives 66.67, floors to 66 and returns 99.
  if (!(quotient >= float(INT32_MIN) && quotient < float(INT32_MAX)))
    return quotient * scale;
  return std::floor(quotient) * scale;
}
} // namespace

// Defined here, like the destructor, because the unique_ptr members hold types that the header
// only forward-declares.
Graphics::Graphics() = default;

Graphics::~Graphics()
{
  Shutdown();
}

int Graphics::Initialize(int screenWidth, int screenHeight, NativeWindow& window, bool fullScreen,
                         SettingsFile& settings)
{
  mRequestedWidth = screenWidth;
  mRequestedHeight = screenHeight;
  NativeWindow::Rect client = window.ScreenRect();
  // An empty client rectangle counts as one pixel, which keeps the scales below and the aspect
  // ratio finite. A width of 1280 gives a scale of 1.5 GUI units a pixel.
  mClientWidth = std::max(client.mWidth, 1);
  mClientHeight = std::max(client.mHeight, 1);
  mGuiScaleX = kGuiWidth / float(mClientWidth);
  mGuiScaleY = kGuiHeight / float(mClientHeight);

  mVSync = settings.GetBool("VSync");
  mLightingQuality = settings.GetInt("Lighting Quality");
  mEnvironmentMapping = settings.GetInt("Environment Mapping");
  int msaa = std::max(settings.GetInt("MultiSample"), 1);

  if (int result = InitializeD3D(mVSync, window, fullScreen, msaa, settings); result < 0)
  {
    LOG_ERROR("Could not initialize Direct3D.");
    return result;
  }
  // What the device is decides the start values of the costly settings read below and later.
  mSoftwareProfile = SoftwareRendererProfile::Applies(settings, mDevice->Adapter().mName);
  mSoftwareProfileApplied = SoftwareRendererProfile::Apply(settings, mDevice->Adapter().mName) > 0;
  RasterizerMemory::KeepForSoftwareRenderer(mDevice->Adapter().mName);
  mShadowResolution = settings.GetInt("Shadow Resolution");
  mShadowUpdateFrequency = settings.GetInt("Shadow Update Frequency");
  ReadViewSettings(settings);
  // GUIShader::Initialize fetches its shaders through gGraphics and this manager, so the manager
  // must exist before it runs and gGraphics must already be set.
  mShaderManager = std::make_unique<ShaderManager>();
  mShaderManager->LoadCache();
  if (int result = mMatrices.Create(); result < 0)
    return result;
  SetRasterState(kRasterCullBack);
  mFrustum = std::make_unique<Frustum>();
  mGuiShader = std::make_unique<GUIShader>();
  if (int result = mGuiShader->Initialize(); result < 0)
  {
    LOG_ERROR("Could not initialize the gui shader.");
    return result;
  }
  return 0;
}

void Graphics::ReadViewSettings(const SettingsFile& settings)
{
  mZNear = CheckedSetting(settings, "Z Near", kDefaultZNear, [](float v) { return v > 0.0f; });
  // The fallback must lie beyond the near plane even when that is farther than the default far
  // distance: near 4000 gives 8000, near 0.5 gives 3000.
  float farFallback = std::max(kDefaultZFar, mZNear * 2.0f);
  mZFar = CheckedSetting(settings, "Z Far", farFallback, [this](float v) { return v > mZNear; });
  float fov = CheckedSetting(settings, "FOV", kDefaultFov, [](float) { return true; });
  // A finite angle outside 45 to 110 is clamped without a warning, so 130 becomes 110; only a
  // non-finite one takes the default of 75.
  fov = std::max(std::min(fov, 110.0f), 45.0f);
  mFovSetting = fov;
  mFov = fov;
  mProjection = Matrix::Perspective(fov * kDegreesToRadians, float(mClientWidth) / float(mClientHeight), mZNear, mZFar);

  mViewingRange = CheckedSetting(settings, "Viewing Range", kMinimumViewingRange,
                                 [](float v) { return v >= kMinimumViewingRange; });
  mViewingRangeSquared = mViewingRange * mViewingRange;
  mFloraRange = CheckedSetting(settings, "Viewing Range Flora", kDefaultFloraRange, [](float) { return true; });
  mFloraRangeSquared = mFloraRange * mFloraRange;
}

int Graphics::EnumerateAdapters()
{
  mAdapters.clear();
  const GfxAdapterDesc& adapter = mDevice->Adapter();
  AdapterInfo info;
  info.mDescription = adapter.mName;
  // Bytes to MiB: 8589934592 >> 20 is 8192, which fits the int field.
  info.mDedicatedVideoMemory = int(adapter.mDedicatedVideoMemory >> 20);
  info.mSharedSystemMemory = int(adapter.mSharedSystemMemory >> 20);
  for (const GfxDisplayMode& mode : adapter.mModes)
  {
    RefreshRate rate{mode.mRefreshNumerator, mode.mRefreshDenominator};
    // Modes that differ only in refresh rate share one entry: three modes of 1920 x 1080 become
    // one DisplayModeInfo with three rates, in the adapter's order.
    auto same = [&mode](const DisplayModeInfo& m) {
      return m.mHeight == int(mode.mHeight) && m.mWidth == int(mode.mWidth);
    };
    auto found = std::find_if(info.mDisplayModes.begin(), info.mDisplayModes.end(), same);
    if (found != info.mDisplayModes.end())
      found->mRefreshRates.push_back(rate);
    else
      info.mDisplayModes.push_back({int(mode.mHeight), int(mode.mWidth), {rate}});
    // When several modes have the client's size, the last one listed sets the rate.
    if (int(mode.mWidth) == mClientWidth && int(mode.mHeight) == mClientHeight)
      info.mRefreshRate = rate;
  }
  mAdapters.push_back(info);
  return 0;
}

int Graphics::InitializeD3D(bool vsync, NativeWindow& window, bool, int msaaCount, const SettingsFile& settings)
{
  mMsaaCount = msaaCount;
  mVSync = vsync;
  if (int result = GfxDevice::Create(window, mDevice); result < 0)
  {
    LOG_ERROR("CreateDevice Failure");
    return result;
  }
  // Other classes, GUIShader among them, reach the device through this global, so it is set before
  // anything that binds or draws.
  gDevice = mDevice.get();
  ReadFrameLatency(settings);
  mFeatureLevel = mDevice->FeatureLevel();
  if (mFeatureLevel == eFeatureLevel10_0)
    mOitEnabled = false;
  if (int result = EnumerateAdapters(); result < 0)
  {
    LOG_ERROR("Could not enumerate adapters.");
    return result;
  }

  int card = settings.GetInt("Video Card");
  // The unsigned cast turns a negative index into a huge one, so it fails the size test just as an
  // index past the end does. Either way the adapter with the most dedicated memory is taken, the
  // first one on a tie.
  size_t chosen = size_t(uint32_t(card));
  if (card == -1 || chosen >= mAdapters.size())
  {
    chosen = 0;
    for (size_t i = 1; i < mAdapters.size(); ++i)
      if (mAdapters[i].mDedicatedVideoMemory > mAdapters[chosen].mDedicatedVideoMemory)
        chosen = i;
  }
  const AdapterInfo& adapter = mAdapters[chosen];
  mVideoMemory = adapter.mDedicatedVideoMemory;
  mAdapterName = adapter.mDescription;
  mDisplayModes = adapter.mDisplayModes;
  LOG_DETAIL("Video card: " + mAdapterName + " With " + std::to_string(adapter.mDedicatedVideoMemory) +
             " MB VRAM and " + std::to_string(adapter.mSharedSystemMemory) + " MB shared VRAM");
  if (mAdapters.size() > 1)
    LOG_DETAIL(std::to_string(mAdapters.size() - 1) + " other video cards detected");
  if (mVideoMemory < kMinimumDedicatedMemory)
  {
    LOG_DETAIL("Insufficent deticated ram detected. Using shared memory");
    // An adapter with 128 MiB dedicated and 8192 MiB shared counts as 8320.
    mVideoMemory = adapter.mDedicatedVideoMemory + adapter.mSharedSystemMemory;
  }
  mFreeSystemMemory = GfxDevice::AvailableSystemMemory();

  // Halves the count until the device accepts it: 8 may fall to 4, 2 and then 1, which is not
  // tested. This must settle before the swap chain, depth buffer and raster states are made, since
  // all of them depend on mMsaaCount.
  while (mMsaaCount > 1 && !mDevice->SupportsSamples(eGfxFormatR8G8B8A8UnormSrgb, uint32_t(mMsaaCount)))
  {
    LOG_ERROR("Video card does not support " + std::to_string(mMsaaCount) + "x antialiasing. Falling back to " +
              std::to_string(mMsaaCount / 2));
    mMsaaCount /= 2;
  }
  GfxSwapChainDesc chain{uint32_t(mClientWidth), uint32_t(mClientHeight), eGfxFormatR8G8B8A8UnormSrgb,
                         uint32_t(mMsaaCount)};
  if (int result = mDevice->CreateSwapChain(chain); result < 0)
  {
    LOG_ERROR("CreateSwapChain Failure");
    return result;
  }
  if (mFeatureLevel < eFeatureLevel10_0)
  {
    LOG_ERROR("Vostrel requires a DX10.0 or higher video card. DX9.0 hardware detected.");
    return -1;
  }
  mBackBufferView = mDevice->BackBuffer();
  if (int result = CreateStateTables(); result < 0)
    return result;
  BuildGuiProjection(settings);
  return 0;
}

int Graphics::CreateStateTables()
{
  for (int i = 0; i < GraphicsStateTables::kDepthStates; ++i)
    if (int result = mDevice->CreateDepthState(GraphicsStateTables::DepthState(i), mDepthStates[i]); result < 0)
      return result;
  SetDepthState(kDepthTestAndWrite);

  // The depth buffer takes the back buffer's size and sample count, because the two are bound
  // together as one set of targets.
  mSceneDepth = std::make_unique<DepthTexture>();
  if (int result = mSceneDepth->Create(uint32_t(mClientWidth), uint32_t(mClientHeight), eGfxFormatD32Float,
                                       uint32_t(mMsaaCount));
      result < 0)
    return result;
  mDepthView = mSceneDepth->mDepthView;
  GfxTexture* target = mBackBufferView;
  mDevice->SetRenderTargets({&target, 1}, mDepthView);

  for (int i = 0; i < GraphicsStateTables::kRasterStates; ++i)
    if (int result = mDevice->CreateRasterState(GraphicsStateTables::RasterState(i, mMsaaCount > 1), mRasterStates[i]);
        result < 0)
      return result;
  // Forgetting the current index forces the next call to bind; SetRasterState would otherwise skip
  // a state whose index matched the old one.
  mCurrentRasterIndex = kNoRasterState;
  SetRasterState(kRasterCullBack);
  mViewport = {0.0f, 0.0f, float(mClientWidth), float(mClientHeight), 0.0f, 1.0f};
  mDevice->SetViewport(mViewport);

  for (int i : {0, 2, 1})
    if (int result = mDevice->CreateBlendState(GraphicsStateTables::BlendState(i), mBlendStates[i]); result < 0)
      return result;
  return 0;
}

void Graphics::BuildGuiProjection(const SettingsFile& settings)
{
  mWorld = Matrix();
  float shrinkWidth = settings.GetFloat("Shrink Gui Width");
  float shrinkHeight = settings.GetFloat("Shrink Gui Height");
  // Bottom is the larger y, so GUI y grows downward from 0 at the top. A positive shrink widens
  // the visible range on both sides, which makes the interface appear smaller.
  mGuiProjection = OrthographicOffCenter(-shrinkWidth, kGuiWidth + shrinkWidth, kGuiHeight + shrinkHeight,
                                         -shrinkHeight, 0.01f, 1.0f);
}

Matrix Graphics::OrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar)
{
  // Points are row vectors, so the offsets stand in row 3. With left 0 and right 1920, x = 0 gives
  // -1 and x = 1920 gives 2 - 1 = 1; depth runs from 0 at zNear to 1 at zFar. Equal bounds on an
  // axis would divide by zero.
  Matrix m;
  m.Set(0, 0, 2.0f / (right - left));
  m.Set(1, 1, 2.0f / (top - bottom));
  m.Set(2, 2, 1.0f / (zFar - zNear));
  m.Set(3, 0, (left + right) / (left - right));
  m.Set(3, 1, (top + bottom) / (bottom - top));
  m.Set(3, 2, zNear / (zNear - zFar));
  return m;
}

int Graphics::ShadowFilterSize() const
{
  // The voxel and model shaders are both built with this size, so Initialize must have set
  // mSoftwareProfile before InitShaders runs.
  return mSoftwareProfile ? SoftwareRendererProfile::kShadowFilterSize : CascadedShadowMap::kKernelSize;
}

int Graphics::InitShaders()
{
  // Each family is stored before its Initialize runs. After a failure, the failed one and those
  // before it therefore stay until Shutdown or another call, and the shader cache is not saved.
  mBoxelShader = std::make_unique<BoxelRenderer>();
  if (int result = mBoxelShader->Initialize(); result < 0)
  {
    LOG_ERROR("Could not initialize the boxel shader.");
    return result;
  }
  mVoxelShader = std::make_unique<VoxelShader>();
  if (int result = mVoxelShader->Initialize(mLightingQuality, ShadowFilterSize()); result < 0)
  {
    LOG_ERROR("Could not initialize the voxel shader.");
    return result;
  }
  mModelShaders = std::make_unique<ModelShaderSet>();
  ModelShaderOptions options{mEnvironmentMapping, mLightingQuality, mOitEnabled, true, ShadowFilterSize()};
  if (int result = mModelShaders->Initialize(options); result < 0)
  {
    LOG_ERROR("Could not initialize the model shader.");
    return result;
  }
  mModelNoLightingShader = std::make_unique<ModelNoLightingShader>();
  if (int result = mModelNoLightingShader->Initialize(); result < 0)
  {
    LOG_ERROR("Could not initialize the model no lighting shader.");
    return result;
  }
  mParticleShader = std::make_unique<ParticleShader>();
  if (int result = mParticleShader->Initialize(mOitEnabled); result < 0)
  {
    LOG_ERROR("Could not initialize the particle shader.");
    return result;
  }
  // The callback is bound to this very object, so it must not outlive it; Shutdown clears the
  // callback before it frees the shader.
  mBindParticleShader = Callback<int(Fpt3, int)>::Bind<&ParticleShader::BindForWorldQuads>(mParticleShader.get());
  mShadowShader = std::make_unique<ShadowShader>();
  if (int result = mShadowShader->Initialize(mShadowResolution, mShadowUpdateFrequency); result < 0)
  {
    LOG_ERROR("Could not initialize the shadow shader.");
    return result;
  }
  // The map takes the callback as it is now, so the main loop must install mShadowCasters before
  // this call; a later assignment does not reach this map.
  mShadowShader->Map().mCasters = mShadowCasters;
  mShaderManager->SaveCache();
  return 0;
}

void Graphics::LoadEnvironmentMaps()
{
  // Needs gTextureManager to be set. Shutdown only nulls these two pointers and does not free the
  // textures.
  mEnvironmentCube = gTextureManager->GetTexture("Textures\\CloudyHillsCubemap2.dds", true);
  mIrradianceCube = gTextureManager->GetTexture("Textures\\IrradianceCube.dds", true);
}

int Graphics::SetMatrices(const Matrix& world, const Matrix& view, const Matrix& projection, Fpt3 cameraPosition)
{
  // Products are formed untransposed, world first, then view, then projection. Each result is
  // transposed only when stored, because transposing the factors first would reverse the order
  // they must be multiplied in.
  Matrix worldView = world * view;
  MatrixBlock& block = mMatrices[0];
  block.mWorld = Transposed(world);
  block.mView = Transposed(view);
  block.mProjection = Transposed(projection);
  block.mWorldView = Transposed(worldView);
  block.mWorldViewProjection = Transposed(worldView * projection);
  block.mCameraPosition[0] = cameraPosition.mX;
  block.mCameraPosition[1] = cameraPosition.mY;
  block.mCameraPosition[2] = cameraPosition.mZ;
  block.mCameraPosition[3] = 0.0f;
  // After a failed upload nothing is bound here, and slot 0 keeps the buffer it had.
  if (int result = mMatrices.Upload(); result < 0)
    return result;
  mDevice->SetConstantBuffer(eVertexStage, 0, mMatrices.GetBuffer());
  return 0;
}

void Graphics::SetRasterState(int index)
{
  // The comparison relies on every raster change going through this method, since
  // mCurrentRasterIndex is what it believes the device holds. An index outside the table leaves
  // the current state in place.
  if (index == mCurrentRasterIndex || index < 0 || index >= GraphicsStateTables::kRasterStates)
    return;
  mCurrentRasterIndex = index;
  mDevice->SetRasterState(mRasterStates[index].get());
}

void Graphics::SetDepthState(int index)
{
  // The index is used as given, so the caller must keep it within the table; the same holds for
  // SetBlendState.
  mDevice->SetDepthState(mDepthStates[index].get(), 1);
}

void Graphics::SetBlendState(int index, const float* blendFactor)
{
  mDevice->SetBlendState(mBlendStates[index].get(), blendFactor, 0xFFFFFFFF);
}

void Graphics::SetFieldOfView(float degrees)
{
  // mFovSetting keeps the clamped angle from the settings, so a caller can return to it after a
  // temporary change. The limits of 45 and 110 are not applied here.
  mFov = degrees;
  mProjection =
    Matrix::Perspective(degrees * kDegreesToRadians, float(mClientWidth) / float(mClientHeight), mZNear, mZFar);
}

void Graphics::SnapToPixel(float point[2]) const
{
  point[0] = SnapAxis(point[0], mGuiScaleX);
  point[1] = SnapAxis(point[1], mGuiScaleY);
}

void Graphics::BeginScene(float red, float green, float blue, float alpha)
{
  // The back buffer has an sRGB format and clear colours are taken as linear, hence the power: 0.5
  // becomes about 0.218. Components must not be negative, or the power gives NaN.
  const float colour[4] = {std::pow(red, 2.2f), std::pow(green, 2.2f), std::pow(blue, 2.2f), alpha};
  mDevice->ClearRenderTarget(*mBackBufferView, colour);
  if (mDepthView)
    mDevice->ClearDepth(*mDepthView, 1.0f);
}

void Graphics::SetBackBufferRenderTarget()
{
  // mDepthView is public and BeginScene clears whatever it points to, so it is set back together
  // with the targets and viewport after a pass that drew elsewhere.
  mDepthView = mSceneDepth->mDepthView;
  GfxTexture* target = mBackBufferView;
  mDevice->SetRenderTargets({&target, 1}, mDepthView);
  mDevice->SetViewport(mViewport);
}

int Graphics::Present()
{
  // The result is kept because pacing comes after the present, and it runs even when the present
  // failed.
  const int result = mDevice->Present(mVSync ? 1 : 0);
  PaceFrames();
  return result;
}

void Graphics::ReadFrameLatency(const SettingsFile& settings)
{
  int latency = kDefaultFrameLatency;
  if (settings.GetIntEx("Maximum Frame Latency", latency) &&
      (latency < kMinimumFrameLatency || latency > kMaximumFrameLatency))
  {
    LOG_WARNING("Maximum Frame Latency " + std::to_string(latency) + " is not between " +
                std::to_string(kMinimumFrameLatency) + " and " + std::to_string(kMaximumFrameLatency) + "; using " +
                std::to_string(kDefaultFrameLatency));
    latency = kDefaultFrameLatency;
  }
  // Clearing before resizing leaves every slot null, so PaceFrames has nothing to wait for until
  // the ring has gone round once.
  mFrameFences.clear();
  mFrameFences.resize(size_t(latency));
  mNextFrameFence = 0;
}

void Graphics::PaceFrames()
{
  // The ring is empty before InitializeD3D and after Shutdown, and the modulo below needs a size
  // above zero.
  if (mFrameFences.empty())
    return;
  // With a latency of 3, frames 0, 1 and 2 fill slots 0 to 2 without waiting. Frame 3 comes back
  // to slot 0, waits for frame 0 and then puts its own fence there, so at most frames 1, 2 and 3
  // are unfinished.
  GfxPtr<GfxFence>& fence = mFrameFences[mNextFrameFence];
  if (fence)
    mDevice->WaitFence(*fence);
  mDevice->InsertFence(fence);
  mNextFrameFence = (mNextFrameFence + 1) % mFrameFences.size();
}

size_t Graphics::FramesInFlight()
{
  size_t unfinished = 0;
  // Slots not yet used are null and count as zero, so the result lies between 0 and
  // FrameLatency().
  for (const GfxPtr<GfxFence>& fence : mFrameFences)
    unfinished += fence && !mDevice->FencePassed(*fence);
  return unfinished;
}

void Graphics::SendViewRange()
{
  // A negative IsSet means that the send callback is not installed, and the ranges are then
  // dropped without a log line.
  if (gGameState != eInGame || mSendToServer.IsSet() < 0)
    return;
  mSendToServer(Encode(ViewRangePacket{mViewingRange, mFloraRange}));
}

void Graphics::ClampToServerViewRange(float serverRange)
{
  // Written as a negation so that NaN is refused too. The square is tested because 1e20 is a
  // finite float while its square is not.
  if (!(serverRange > 0.0f) || !std::isfinite(serverRange * serverRange))
  {
    LOG_WARNING("Ignored a server view range of " + std::to_string(serverRange) + ": it must lie above 0");
    return;
  }
  // The old value moves only as far as the margin demands: from 500, a server range of 300 allows
  // 284 to 316 and gives 316. A following 310 allows 294 to 326, so 316 stays and small changes do
  // not shift the limit.
  mServerViewRange =
    std::clamp(mServerViewRange, serverRange - kServerRangeMargin, serverRange + kServerRangeMargin);
  mServerViewRangeSquared = mServerViewRange * mServerViewRange;
}

void Graphics::Shutdown()
{
  // The null check covers a start-up that stopped before this shader was made, and a repeated
  // call, since the destructor runs Shutdown again.
  if (mGuiShader)
    mGuiShader->Release();
  mGuiShader.reset();
  mBoxelShader.reset();
  mModelNoLightingShader.reset();
  mShadowShader.reset();
  mBindParticleShader = {};
  mParticleShader.reset();
  mModelShaders.reset();
  if (mVoxelShader)
    mVoxelShader->Release();
  mVoxelShader.reset();
  mFrustum.reset();
  // Waits for the compiles running on workers, which use the device's contexts.
  mShaderManager.reset();
  mMatrices.Release();
  mSceneDepth.reset();
  for (auto& state : mRasterStates)
    state.reset();
  for (auto& state : mDepthStates)
    state.reset();
  for (auto& state : mBlendStates)
    state.reset();
  mFrameFences.clear();
  mDepthView = nullptr;
  mBackBufferView = nullptr;
  mEnvironmentCube = nullptr;
  mIrradianceCube = nullptr;
  // The global is cleared first so that it does not point to a freed device. The device itself
  // goes after the shaders, buffers, states and fences that were made on it.
  gDevice = nullptr;
  mDevice.reset();
  mAdapters.clear();
  mDisplayModes.clear();
}
