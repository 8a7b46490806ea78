#pragma once
// The erosion tool's graphics: the device on the tool's window, its back buffer and depth buffer,
// the fixed states, the two samplers, the six shader objects and the window's orthographic
// matrix, and the frame's drawing of the map preview and the status text. One instance, made by
// the engine's start-up and destroyed by its shutdown after everything that draws. Main thread.

#include "Client/Render/DepthTexture.h"
#include "Pluvane/Graphics/ShaderObject.h"
#include "Platform/Gfx/GfxResource.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>
#include <memory>
#include <string>

class GfxDevice;
class GfxTexture;
class InputLayoutCache;
class NativeWindow;
class SettingsFile;
class VertexBufferPool;
struct VertexBatch;

namespace Pluvane
{
// What the frame shows: the map at one screen pixel per texel in the top left corner, and the
// status text over it.
struct FrameContent
{
  const VertexBatch* mPreviewBatch = nullptr;
  uint32_t mPreviewStart = 0;
  GfxTexture* mTerrain = nullptr;
  GfxTexture* mWater = nullptr;
  const VertexBatch* mTextBatch = nullptr; // may be null
  GfxTexture* mTextPage = nullptr;         // may be null
};

class Graphics
{
public:
  enum SamplerRole
  {
    eDrawSampler = 0, // GUI, preview and colour swap
    eCellSampler = 1, // the simulation passes
  };

  Graphics();
  ~Graphics();

  // Reads "VSync", "Z Near", "Z Far" and "MultiSample", makes the device and the six shaders.
  // 0, or a negative code with "Could not initialize Direct3D." or the failing shader's text.
  int Initialize(NativeWindow& window, int width, int height, const SettingsFile& settings,
                 const std::string& programFolder, InputLayoutCache& layouts);
  // The two point samplers with a transparent black border. 0 or the device's negative result.
  int CreateSamplers();
  // Releases every object and the device. Safe when Initialize failed or never ran.
  void Shutdown();

  // A left-handed off-centre orthographic projection of row vectors.
  static Matrix OrthoOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ);

  void BeginScene(float red, float green, float blue, float alpha);
  // The back buffer, the main depth buffer and the window's viewport.
  void BindBackBuffer();
  void SetDepthOn();
  void SetDepthOff();
  void SetBlendOn();
  void SetBlendOff();
  // Draws the frame after the simulation step and shows it.
  void Render(const FrameContent& content, const VertexBufferPool& pool);

  GfxSampler* Sampler(SamplerRole role) const;
  const Matrix& Ortho() const { return mOrtho; }
  uint32_t MaxTextureSize() const;

  ShaderObject mGuiShader;
  ShaderObject mWaterShader;
  ShaderObject mErosionShader;
  ShaderObject mEdgeShader; // pixel entry 0 the water edge, 1 the land edge
  ShaderObject mPreviewShader;
  ShaderObject mColorSwapShader;

private:
  int InitializeDevice(NativeWindow& window, int width, int height, uint32_t samples);
  int CreateStates(uint32_t samples);
  int CreateShaders(const std::string& programFolder, InputLayoutCache& layouts);

  std::unique_ptr<GfxDevice> mDevice;
  DepthTexture mDepth;
  GfxPtr<GfxDepthState> mDepthOn;
  GfxPtr<GfxDepthState> mDepthOff;
  GfxPtr<GfxBlendState> mBlendOn;
  GfxPtr<GfxBlendState> mBlendOff;
  GfxPtr<GfxRasterState> mRaster;
  GfxPtr<GfxSampler> mSamplers[2];
  GfxViewport mViewport;
  Matrix mOrtho;
  bool mVSync = false;
  float mZFar = 0.0f;
};
} // namespace Pluvane
