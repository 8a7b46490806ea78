#pragma once
// The cloud layer: one large quad just inside the far plane in front of the camera whose pixel
// shader draws the sky, the sun, the stars and the clouds from a noise volume, the night-sky
// texture and the cloud constants, blended over the scene with premultiplied alpha where nothing
// nearer was drawn. With a "Cloud Resolution" above 1 the layer is drawn into a target that many
// times smaller in each direction and then composited onto the back buffer. Built anew at every
// game start with the window's size and Z far. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/RenderTexture.h"
#include "Client/Render/WorldQuadBatch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class CompiledShader;
struct InputLayoutEntry;
class Texture;
class TextureManager;
class VertexBufferPool;

// The cloud shader's constants, pixel constant slot 0 (std140: 16-byte rows).
struct CloudConstants
{
  Matrix mSky;                              // the sky's rotation, rows as stored
  float mCloudColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float mCamera[4] = {0.0f, 0.0f, 0.0f, 0.0f};       // x, y, z
  float mSunDirection[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x, y, z
  float mSunColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // r, g, b
  float mDebug[4] = {0.0f, 0.0f, 0.0f, 0.0f};        // a tuning vector and value for shader work
  float mClock[4] = {0.0f, 0.0f, 0.0f, 0.0f};        // seconds, viewport width, height
};
static_assert(sizeof(CloudConstants) == 160, "the cloud constants are ten 16-byte rows");

class Clouds
{
public:
  static constexpr uint32_t kConstantsSlot = 0;

  // The resolution divisor of a "Cloud Resolution" setting: 0 means 1; below 0, or above the
  // window's height, it is held to the nearest of 1 and that height with a warning.
  static uint32_t Resolution(int setting, int clientHeight);
  // The size of the off-screen cloud target: height / resolution, the width at the window's
  // aspect, both truncated.
  static void TargetSize(uint32_t resolution, int clientWidth, int clientHeight, uint32_t& width, uint32_t& height);
  // The constants for a frame; the tuning row carries debug key slot 0's vector and float, which
  // the shader may read while its look is worked on.
  static CloudConstants MakeConstants(const Matrix& sky, Fpt3 camera, Fpt3 sunDirection, Fpt3 sunColour,
                                      float clock, float viewportWidth, float viewportHeight, Fpt3 tuning = Fpt3(),
                                      float tuningValue = 0.0f);

  // The cloud quad (x = zFar - 10: corner (-2x, -2x), size 4x at height x) in a world-quad batch
  // of the pool, which must outlive the clouds.
  Clouds(VertexBufferPool& pool, float zFar);
  Clouds(const Clouds&) = delete;
  Clouds& operator=(const Clouds&) = delete;

  // With the device: the shaders, the constants, the textures and, above resolution 1, the
  // target. A target that cannot be made leaves resolution 1 with a log line. 0, or
  // -1 after "Could not initialize the Cloud shader." when a shader or the constants fail.
  int Initialize(int resolutionSetting, int clientWidth, int clientHeight, TextureManager& textures);
  // The cloud pass inside the sky pass (blend 0, depth 1 and raster 1 bound, the back buffer
  // with the scene depth as target).
  void Render(const Matrix& sky, float clock);

  uint32_t GetResolution() const { return mResolution; }
  const RenderTexture& Target() const { return mTarget; }
  const WorldQuadBatch& Quads() const { return mQuads; }

private:
  int InitShaders();
  int CreateTarget(int clientWidth, int clientHeight);
  // Matrices, constants, layout, the vertex and the given pixel shader, sampler 0 at slot 0.
  void SetShaderConstants(CompiledShader& pixelShader, const Matrix& sky, float clock);

  WorldQuadBatch mQuads;
  uint32_t mQuad = 0;
  Texture* mNoise = nullptr;
  Texture* mNightSky = nullptr;
  RenderTexture mTarget;
  uint32_t mResolution = 1;
  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mCloudShader = nullptr;
  CompiledShader* mCompositeShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
  ConstantBuffer<CloudConstants> mConstants;
};
