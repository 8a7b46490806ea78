#pragma once
// The shadow shaders (Shadow.vs plain, skinned and instanced; Shadow.ps cutting out what the
// diffuse texture leaves transparent), the camera and light matrices the frame writes before
// each update, the shadow settings, and the cascaded shadow map they drive. Owned by Graphics,
// made by InitShaders at each game start. Main thread.

#include "Client/Shadows/CascadedShadowMap.h"
#include "Shared/Foundation/Matrix.h"

#include <memory>

class CompiledShader;
struct InputLayoutEntry;

struct ShadowSettings
{
  int32_t mCascadeCount = 4;
  int32_t mDepthFormat = 0;
  int32_t mResolution = 2048;
  // Taps a side of the lit shaders' shadow filter.
  int32_t mFilterSize = CascadedShadowMap::kKernelSize;

  // "Shadow Resolution": 1 or less is 2048; above 2048 is 2048 on a device below feature level
  // 11.0; larger than the device's textures hold for four tiles, the largest that fits (logged).
  static int32_t Resolution(int32_t setting, int featureLevel, uint32_t maxTextureSize, int32_t cascades);
};

class ShadowShader
{
public:
  ShadowShader();
  ~ShadowShader();
  ShadowShader(const ShadowShader&) = delete;
  ShadowShader& operator=(const ShadowShader&) = delete;

  // The four shaders, the matrices from Graphics, the map. -1 when a shader is missing.
  int Initialize(int32_t resolutionSetting, int32_t updateFrequency);
  // Instanced shadow draw: identity world under the light's matrices, the instanced layout.
  int SetInstanced(bool hasTangents, const Matrix& lightView, const Matrix& lightProjection);
  // Plain or skinned shadow vertex shader with its model layout.
  void BindVertexShader(bool skinned, bool hasTangents);
  // Sampler 0 and the diffuse texture are the caller's; this binds the cut-out pixel shader.
  void BindAlphaTested();
  // The plain layout, the plain shadow vertex shader and no pixel shader: depth only, for
  // vertices that begin with their position (terrain and cubes).
  void BindDepthOnly();

  CascadedShadowMap& Map() { return *mMap; }

  Matrix mCameraView;
  Matrix mCameraProjection;
  Matrix mLightView;
  Matrix mProjection; // the camera projection again, set by the frame; not read here
  ShadowSettings mSettings;

private:
  std::unique_ptr<CascadedShadowMap> mMap;
  CompiledShader* mAlphaTestedPixelShader = nullptr;
  CompiledShader* mPlainVertexShader = nullptr;
  CompiledShader* mInstancedVertexShader = nullptr;
  CompiledShader* mSkinnedVertexShader = nullptr;
  InputLayoutEntry* mPlainLayout = nullptr; // the input layout cache's
};
