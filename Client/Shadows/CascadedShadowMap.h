#pragma once
// The sun's shadow in four cascades side by side in one depth atlas. Each frame Update picks the
// cascades to refresh ("Shadow Update Frequency"; cascade 0 every frame) and fits each one's
// orthographic projection to its slice of the camera's frustum; RenderShadowMaps draws the
// refreshed ones through the shadow-caster callback; SetShaderConstants restores the main target
// and publishes the atlas, its comparison sampler and the cascade constants to the lit shaders.
// A cascade not refreshed keeps last frame's depth, projection, view and far distance. Owned by
// the ShadowShader. Main thread.

#include "Client/Shadows/CascadeConstants.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Network/Callback.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>

class ShadowShader;
class SpriteBatch;
struct ShadowSettings;

class CascadedShadowMap
{
public:
  static constexpr int kSlots = 8;
  static constexpr std::array<float, kSlots> kSplitFractions{0.015f, 0.04f, 0.15f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr int32_t kKernelSize = 3;
  static constexpr float kDepthBias = 0.0005f;
  static constexpr float kBlendBand = 0.05f;
  static constexpr float kClearDepth = 0.9999f;
  static constexpr uint32_t kShadowSlot = 5;
  static constexpr uint32_t kAtlasSlot = 2;
  // How far past its slice a cascade's casters are drawn: a share of the cascade's size and
  // whole texels for the filter's taps.
  static constexpr float kCasterMargin = 0.1f;
  static constexpr float kCasterMarginTexels = 3.0f;

  // Draws every shadow caster with the light manager's light view and projection (the cascade's)
  // and the graphics frustum (built for the cascade); negative ends the shadow rendering.
  using CasterCallback = Callback<int(int cascade)>;

  CascadedShadowMap();
  ~CascadedShadowMap();
  CascadedShadowMap(const CascadedShadowMap&) = delete;
  CascadedShadowMap& operator=(const CascadedShadowMap&) = delete;

  // Configure, then the cascade constants' buffer; 0 or its negative result.
  int Initialize(ShadowShader& shader, const ShadowSettings& settings, int32_t updateMode);
  // The shader whose matrices it reads, the settings it builds the atlas for, the update mode.
  void Configure(ShadowShader& shader, const ShadowSettings& settings, int32_t updateMode);
  // Refresh selection, the atlas when the settings changed, the fit of the refreshed cascades to
  // the viewing range.
  void Update(float viewingRange, Fpt3 cameraPosition);
  int RenderShadowMaps();
  void SetShaderConstants(GfxTexture* renderTarget, GfxTexture* depth, const GfxViewport& viewport);
  // The constants as SetShaderConstants uploads them.
  CascadeConstants BuildConstants() const;

  // The refresh flags for a frame: advances the phase.
  void SelectRefresh();
  // The fit of cascade i (its flag set) for the viewing range around the camera position, and the
  // part of it whose casters are drawn.
  void FitCascade(int cascade, float viewingRange, Fpt3 cameraPosition, const Matrix& inverseCameraView);
  // Sets the flag of each kept cascade whose drawn casters no longer cover its slice of the view.
  void RefreshWhereCastersMissing(const Matrix& inverseCameraView);

  // The light-space x and y around which a cascade's casters were drawn.
  struct CasterBounds
  {
    float mLowX = -FLT_MAX;
    float mHighX = FLT_MAX;
    float mLowY = -FLT_MAX;
    float mHighY = FLT_MAX;
  };

  CasterCallback mCasters;
  int32_t mUpdateMode = 0;
  int32_t mPhase = -1;
  std::array<bool, kSlots> mRefresh;
  std::array<float, kSlots> mFar{};
  std::array<Matrix, kSlots> mProjections;
  std::array<Matrix, kSlots> mViews;
  // Each cascade's projection narrowed to its caster bounds: the casters' culling volume.
  std::array<Matrix, kSlots> mCasterProjections;
  std::array<CasterBounds, kSlots> mCasterBounds;
  int32_t mCurrentCount = 0;
  int32_t mCurrentFormat = 0;
  int32_t mCurrentResolution = 0;

private:
  // A slice of the camera's view from the eye to a distance: its light-space bounds and the
  // world-space diagonal of the cascade's square (1.4 times the slice's).
  struct Slice
  {
    Fpt3 mLow;
    Fpt3 mHigh;
    float mDiagonal = 0.0f;
  };
  Slice SliceOfView(float farDistance, const Matrix& inverseCameraView, const Matrix& lightView) const;
  int CreateResources();
  // Sets the refreshed tiles to the far depth, one quad each; a failed GUI shader bind is returned.
  int ClearRefreshedTiles();

  ShadowShader* mShader = nullptr;
  const ShadowSettings* mSettings = nullptr;
  std::unique_ptr<SpriteBatch> mClearQuads;
  std::array<uint32_t, kSlots> mQuadOffsets{};
  GfxPtr<GfxBuffer> mConstants;
  GfxPtr<GfxTexture> mAtlas;
  std::array<GfxViewport, kSlots> mViewports{};
  GfxViewport mAtlasViewport{};
  GfxPtr<GfxSampler> mPcfSampler;
  GfxPtr<GfxSampler> mPointSampler;
};
