#pragma once
// The client's renderer object: the graphics device on the game window, the back buffer and the
// scene depth, the fixed state tables, the projection, view, camera and GUI matrices, the
// per-draw matrix constants, the viewing ranges and memory figures the terrain steers by, and
// every shader family of the renderer. One global instance (gGraphics): start-up creates it and
// calls Initialize right after the window exists; a game start calls LoadEnvironmentMaps and
// InitShaders; each frame calls BeginScene and Present; shutdown calls Shutdown. Main thread.

#include "Client/Render/AdapterInfo.h"
#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/MatrixBlock.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Network/Callback.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoxelRenderer;
class DepthTexture;
class Frustum;
class GUIShader;
class GfxDevice;
class GfxTexture;
class ModelNoLightingShader;
class ModelShaderSet;
class ParticleShader;
class ShadowShader;
class NativeWindow;
class PacketData;
class SettingsFile;
class ShaderManager;
class Texture;
class VoxelShader;

class Graphics
{
public:
  static constexpr int kNoRasterState = 8;
  static constexpr float kGuiWidth = 1920.0f;
  static constexpr float kGuiHeight = 1080.0f;
  // What the settings fall back to when they are missing or out of range.
  static constexpr float kDefaultZNear = 0.5f;
  static constexpr float kDefaultZFar = 3000.0f;
  static constexpr float kMinimumViewingRange = 50.0f;
  // "Maximum Frame Latency": used when missing (silently) or outside the range (with a warning).
  static constexpr int kDefaultFrameLatency = 3;
  static constexpr int kMinimumFrameLatency = 1;
  static constexpr int kMaximumFrameLatency = 16;

  Graphics();
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // Start-up on the window with the client settings: device, back buffer, states, shader
  // manager and its cache, per-draw constants, frustum. On a software renderer the costly
  // settings are lowered in `settings` first (SoftwareRendererProfile). 0, or a negative code
  // after a log line.
  int Initialize(int screenWidth, int screenHeight, NativeWindow& window, bool fullScreen, SettingsFile& settings);
  int InitializeD3D(bool vsync, NativeWindow& window, bool fullScreen, int msaaCount, const SettingsFile& settings);
  int EnumerateAdapters();
  // Builds every shader family that exists, then saves the shader cache. 0, or the first
  // family's negative result after its log line.
  int InitShaders();
  void LoadEnvironmentMaps();

  // Fills and uploads the per-draw matrices and binds them to vertex-shader slot 0.
  int SetMatrices(const Matrix& world, const Matrix& view, const Matrix& projection, Fpt3 cameraPosition);
  // Binds rasterizer state `index` unless it is the current one.
  void SetRasterState(int index);
  void SetDepthState(int index);
  // Blend state `index`; blendFactor (null: all ones) is used by state 2.
  void SetBlendState(int index, const float* blendFactor = nullptr);
  void SetFieldOfView(float degrees);
  // A GUI-space point snapped down to the physical pixel grid.
  void SnapToPixel(float point[2]) const;
  // Clears the back buffer to the colour raised to the power 2.2 (alpha as given) and the
  // current depth to 1.
  void BeginScene(float red, float green, float blue, float alpha);
  void SetBackBufferRenderTarget();
  // Shows the back buffer, waiting for the vertical blank when "VSync" is set. The main thread
  // runs at most "Maximum Frame Latency" frames ahead of the device: a fence marks each frame's
  // end, and the frame that many frames back must have passed before the next one starts.
  int Present();
  // Frames presented whose commands the device has not finished.
  size_t FramesInFlight();
  int FrameLatency() const { return int(mFrameFences.size()); }
  // Sends the viewing and flora ranges to the server (ViewRangeRequestPacket, 7/0) while in game.
  void SendViewRange();
  // The squared distance from the camera within which terrain and cubes are drawn: the viewing
  // range, or the server's view range and 64 units when that is nearer.
  float DrawLimitSquared() const { return std::min(mViewingRangeSquared, mServerViewRangeSquared + 4096.0f); }
  // The sun's shadow filter's taps a side: the software renderer's profile takes fewer.
  int ShadowFilterSize() const;
  // The map view range the server streams in for this user (17/2) moves the server view range,
  // which the frustum, the draw limits and the object selection take, into [range - 16,
  // range + 16]. A range at or below 0, or too large to square, changes nothing and is logged:
  // squared it would lift the limits.
  void ClampToServerViewRange(float serverRange);
  static constexpr float kServerRangeMargin = 16.0f;
  // Releases everything; waits for shader compiles first.
  void Shutdown();

  // The left-handed off-centre orthographic projection the GUI is drawn with.
  static Matrix OrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);

  ShaderManager* GetShaderManager() const { return mShaderManager.get(); }
  GfxDevice* GetDevice() const { return mDevice.get(); }
  BoxelRenderer* GetBoxelRenderer() const { return mBoxelShader.get(); }
  VoxelShader* GetVoxelShader() const { return mVoxelShader.get(); }
  Frustum* GetFrustum() const { return mFrustum.get(); }
  // The scene's depth buffer, which the back buffer is drawn with.
  const DepthTexture* GetSceneDepth() const { return mSceneDepth.get(); }
  GUIShader* GetGuiShader() const { return mGuiShader.get(); }
  // Null before the first game start built it.
  ModelShaderSet* GetModelShaders() const { return mModelShaders.get(); }
  // The edit modes' unlit overlays (selection faces, building ghosts) bind it through Set.
  ModelNoLightingShader* GetModelNoLightingShader() const { return mModelNoLightingShader.get(); }
  ParticleShader* GetParticleShader() const { return mParticleShader.get(); }
  ShadowShader* GetShadowShader() const { return mShadowShader.get(); }

  // The particle shader's variants: lit by the lights around a point, or unlit.
  static constexpr int kLitParticles = 1;
  static constexpr int kUnlitParticles = 0;
  // Binds the particle shader for world quads of the GUI vertex format (cables and ropes) with
  // the camera's matrices in the variant, lit around litAt. 0 when bound; a negative result, or no
  // callback, and the caller draws nothing. Installed by InitShaders once the particle shader
  // exists.
  Callback<int(Fpt3 litAt, int variant)> mBindParticleShader;
  // Draws every shadow caster into the cascade being rendered; installed by the main loop and
  // handed to each new shadow map.
  Callback<int(int cascade)> mShadowCasters;
  // Sends a message to the game server; installed by the main loop.
  Callback<void(PacketData)> mSendToServer;

  std::vector<DisplayModeInfo> mDisplayModes;
  std::vector<AdapterInfo> mAdapters;
  GfxTexture* mDepthView = nullptr;
  GfxTexture* mBackBufferView = nullptr;
  int mFeatureLevel = 0;
  Texture* mEnvironmentCube = nullptr;
  Texture* mIrradianceCube = nullptr;
  Matrix mProjection;
  Matrix mWorld;
  Matrix mGuiProjection;
  Matrix mCamera;
  Matrix mView;
  float mFovSetting = 0.0f;
  float mFov = 0.0f;
  float mViewingRange = 500.0f;
  float mViewingRangeSquared = 250000.0f;
  float mServerViewRange = 500.0f;
  float mServerViewRangeSquared = 250000.0f;
  float mFloraRange = 0.0f;
  float mFloraRangeSquared = 0.0f;
  int mLightingQuality = 0;     // "Lighting Quality"
  int mEnvironmentMapping = 0;  // "Environment Mapping"
  int mShadowResolution = 0;    // "Shadow Resolution"
  int mShadowUpdateFrequency = 0; // "Shadow Update Frequency"
  bool mSoftwareProfile = false;        // SoftwareRendererProfile is in effect (its lighter shadow filter)
  bool mSoftwareProfileApplied = false; // SoftwareRendererProfile lowered settings at start-up
  int mVideoMemory = 0;         // MiB
  uint64_t mFreeSystemMemory = 0; // bytes
  int mClientWidth = 0;
  int mClientHeight = 0;
  int mRequestedWidth = 0;
  int mRequestedHeight = 0;
  float mGuiScaleX = 1.0f;
  float mGuiScaleY = 1.0f;
  int mMsaaCount = 1;
  bool mOitEnabled = true; // order-independent transparency; off on a feature-level 10.0 device
  GfxViewport mViewport;
  float mZNear = 0.0f;
  float mZFar = 0.0f;
  bool mVSync = false;
  int mCurrentRasterIndex = kNoRasterState;
  std::string mAdapterName;

  // Reads "Z Near", "Z Far", "FOV", "Viewing Range" and "Viewing Range Flora" and builds the
  // projection for the client size; values out of range fall back with a warning.
  void ReadViewSettings(const SettingsFile& settings);

private:
  int CreateStateTables();
  void BuildGuiProjection(const SettingsFile& settings);
  // "Maximum Frame Latency" as the number of frame fences.
  void ReadFrameLatency(const SettingsFile& settings);
  // Waits for the fence of the frame that many frames back, then marks this frame's end.
  void PaceFrames();

  std::unique_ptr<GfxDevice> mDevice;
  std::vector<GfxPtr<GfxFence>> mFrameFences; // one a frame of latency, oldest at mNextFrameFence
  size_t mNextFrameFence = 0;
  std::unique_ptr<Frustum> mFrustum;
  std::unique_ptr<BoxelRenderer> mBoxelShader;
  std::unique_ptr<GUIShader> mGuiShader;
  std::unique_ptr<VoxelShader> mVoxelShader;
  std::unique_ptr<ModelShaderSet> mModelShaders;
  std::unique_ptr<ModelNoLightingShader> mModelNoLightingShader;
  std::unique_ptr<ParticleShader> mParticleShader;
  std::unique_ptr<ShadowShader> mShadowShader;
  std::unique_ptr<DepthTexture> mSceneDepth;
  std::unique_ptr<ShaderManager> mShaderManager;
  ConstantBuffer<MatrixBlock> mMatrices;
  std::array<GfxPtr<GfxRasterState>, GraphicsStateTables::kRasterStates> mRasterStates;
  std::array<GfxPtr<GfxDepthState>, GraphicsStateTables::kDepthStates> mDepthStates;
  std::array<GfxPtr<GfxBlendState>, GraphicsStateTables::kBlendStates> mBlendStates;
};

extern Graphics* gGraphics;
