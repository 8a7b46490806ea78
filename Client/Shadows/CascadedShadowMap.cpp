/*
 * Draws the light's depth into one atlas, a square tile per cascade side by side, and gives the
 * receiving shaders the matrices to look it up. After Initialize, a frame runs Update, which picks
 * the cascades to redraw and fits their projections, then RenderShadowMaps, which clears and draws
 * those tiles, then SetShaderConstants. mRefresh carries the choice between the first two steps. A
 * tile not redrawn keeps its view, projection and far distance, because the shaders must read it
 * with the matrices it was drawn with.
 */
#include "Client/Shadows/CascadedShadowMap.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/MatrixBlock.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Shadows/ShadowShader.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GfxFormat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
constexpr int kRasterShadow = 7;
constexpr int kDepthAlwaysWrite = 2;
// Depth-format codes 0 (32-bit float) and 1 (24-bit with stencil); 0 is the one in use.
constexpr int32_t kAtlasFormats[2] = {eGfxFormatR32Typeless, eGfxFormatR24G8Typeless};

const Fpt3 kCubeCorners[8] = {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
                              {1, 1, 1},  {-1, 1, 1},  {1, -1, 1},  {-1, -1, 1}};
// Two triangles a face, as indices into the corners. Their winding is mixed, which does not
// matter: FitCascade uses them for depths alone.
const int kCubeTriangles[12][3] = {{0, 1, 2}, {1, 2, 3}, {4, 5, 6}, {5, 6, 7}, {0, 2, 4}, {2, 4, 6},
                                   {1, 3, 5}, {3, 5, 7}, {0, 1, 4}, {1, 4, 5}, {2, 3, 6}, {3, 6, 7}};

// v x M for a point (w 1), divided by the resulting w.
Fpt3 TransformPoint(Fpt3 v, const Matrix& m)
{
  Fpt3 p = m.mRight * v.mX + m.mUp * v.mY + m.mForward * v.mZ + m.mPos;
  float w = v.mX * m.mRightW + v.mY * m.mUpW + v.mZ * m.mForwardW + m.mPosW;
  return w != 0.0f && w != 1.0f ? p * (1.0f / w) : p;
}

// Keeps the part of the polygon where sign * (component - limit) >= 0.
std::vector<Fpt3> Clip(const std::vector<Fpt3>& polygon, int axis, float limit, float sign)
{
  std::vector<Fpt3> out;
  auto inside = [&](Fpt3 p) { return sign * ((&p.mX)[axis] - limit) >= 0.0f; };
  for (size_t i = 0; i < polygon.size(); ++i)
  {
    Fpt3 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    if (inside(a))
      out.push_back(a);
    if (inside(a) != inside(b))
    {
      // The edge crosses the limit. With a at 1, b at 5 and the limit 2, da is -1 and db 3, so the
      // cut lies at -1 / -4 = 0.25 of the way, at 2. The ends are on different sides, so da - db
      // is not 0.
      float da = (&a.mX)[axis] - limit, db = (&b.mX)[axis] - limit;
      out.push_back(a + (b - a) * (da / (da - db)));
    }
  }
  return out;
}
} // namespace

CascadedShadowMap::CascadedShadowMap()
{
  mRefresh.fill(true);
}

CascadedShadowMap::~CascadedShadowMap() = default;

int CascadedShadowMap::Initialize(ShadowShader& shader, const ShadowSettings& settings, int32_t updateMode)
{
  Configure(shader, settings, updateMode);
  return CreateConstantBuffer(sizeof(CascadeConstants), mConstants);
}

void CascadedShadowMap::Configure(ShadowShader& shader, const ShadowSettings& settings, int32_t updateMode)
{
  mShader = &shader;
  mSettings = &settings;
  // No longer matches a real resolution, so the next CreateResources rebuilds everything. Shader
  // and settings are kept as pointers and must outlive their use here.
  mCurrentResolution = 0;
  mUpdateMode = updateMode;
}

void CascadedShadowMap::SelectRefresh()
{
  const int count = mSettings != nullptr ? mSettings->mCascadeCount : 4;
  int largest = 0;
  if (mPhase >= 0)
  {
    auto only = [&](int cascade) {
      for (int i = 0; i < kSlots; ++i)
        mRefresh[i] = i == cascade;
    };
    switch (mUpdateMode)
    {
    case 0:
      mRefresh.fill(true);
      break;
    case 1:
      largest = 1;
      // Two frames a cycle: with four cascades, phase 0 takes 0, 1 and 2 and phase 1 takes 3.
      for (int i = 0; i < kSlots; ++i)
        mRefresh[i] = mPhase == 0 ? i != count - 1 : i == count - 1;
      break;
    case 2:
      largest = count;
      only(mPhase);
      break;
    case 3:
    {
      // Seven frames a cycle: cascades 1 and 2 come up twice, 3 once. The clamp below keeps the
      // index inside the table when the phase comes from a longer cycle of another mode.
      static constexpr int kOrder[7] = {1, 2, 0, 0, 1, 2, 3};
      largest = 6;
      only(kOrder[std::min(mPhase, 6)]);
      break;
    }
    default:
      break;
    }
  }
  mRefresh[0] = true;
  ++mPhase;
  if (mPhase > largest)
    mPhase = 0;
}

// The order matters: SelectRefresh overwrites the flags that RefreshWhereCastersMissing then adds
// to, and FitCascade needs the resolution CreateResources has recorded. A failed creation shows as
// a null atlas, which the later steps check.
void CascadedShadowMap::Update(float viewingRange, Fpt3 cameraPosition)
{
  SelectRefresh();
  CreateResources();
  Matrix inverseView = mShader->mCameraView;
  inverseView.Invert();
  RefreshWhereCastersMissing(inverseView);
  for (int i = 0; i < mSettings->mCascadeCount; ++i)
    if (mRefresh[i])
      FitCascade(i, viewingRange, cameraPosition, inverseView);
}

CascadedShadowMap::Slice CascadedShadowMap::SliceOfView(float farDistance, const Matrix& inverseCameraView,
                                                        const Matrix& lightView) const
{
  Matrix inverseProjection = mShader->mCameraProjection;
  inverseProjection.Invert();
  // Sideways offset per unit of view depth for a clip-space point: a right slope of 1 puts the
  // slice's right edge 100 away at depth 100.
  auto slope = [&](Fpt3 clip) {
    Fpt3 p = TransformPoint(clip, inverseProjection);
    return p.mZ != 0.0f ? Fpt3(p.mX / p.mZ, p.mY / p.mZ, 1.0f) : Fpt3(0, 0, 1);
  };
  const float right = slope(Fpt3(1, 0, 1)).mX, left = slope(Fpt3(-1, 0, 1)).mX;
  const float top = slope(Fpt3(0, 1, 1)).mY, bottom = slope(Fpt3(0, -1, 1)).mY;
  Slice slice;
  slice.mLow = Fpt3(FLT_MAX, FLT_MAX, FLT_MAX);
  slice.mHigh = Fpt3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  Fpt3 world[8];
  for (int i = 0; i < 8; ++i)
  {
    // The first four corners all fall on the camera, so the slice runs from the camera to the far
    // distance, not from where the cascade before it ends.
    float d = i < 4 ? 0.0f : farDistance;
    const float xs[4] = {right, left, left, right}, ys[4] = {top, top, bottom, bottom};
    world[i] = TransformPoint(Fpt3(xs[i % 4] * d, ys[i % 4] * d, d), inverseCameraView);
    Fpt3 light = TransformPoint(world[i], lightView);
    slice.mLow = Fpt3(std::min(slice.mLow.mX, light.mX), std::min(slice.mLow.mY, light.mY),
                      std::min(slice.mLow.mZ, light.mZ));
    slice.mHigh = Fpt3(std::max(slice.mHigh.mX, light.mX), std::max(slice.mHigh.mY, light.mY),
                       std::max(slice.mHigh.mZ, light.mZ));
  }
  slice.mDiagonal = 1.4f * std::sqrt((world[0] - world[6]).Scaler());
  return slice;
}

// A cascade kept from an earlier frame is read by the pixels of today's slice: where that slice
// reaches past the casters drawn then, the cascade is refreshed now.
void CascadedShadowMap::RefreshWhereCastersMissing(const Matrix& inverseCameraView)
{
  for (int i = 0; i < mSettings->mCascadeCount; ++i)
  {
    if (mRefresh[i])
      continue;
    // Measured with the far distance and view the tile was drawn with, since the stored bounds are
    // in that view's space. If they reach x 50 and the slice now reaches 51, the cascade is
    // redrawn.
    const Slice slice = SliceOfView(mFar[i], inverseCameraView, mViews[i]);
    const CasterBounds& drawn = mCasterBounds[i];
    mRefresh[i] = slice.mLow.mX < drawn.mLowX || slice.mHigh.mX > drawn.mHighX || slice.mLow.mY < drawn.mLowY ||
                  slice.mHigh.mY > drawn.mHighY;
  }
}

void CascadedShadowMap::FitCascade(int cascade, float range, Fpt3 cameraPosition, const Matrix& inverseCameraView)
{
  const Matrix& lightView = mShader->mLightView;
  const float farDistance = range * kSplitFractions[cascade];
  const Slice slice = SliceOfView(farDistance, inverseCameraView, lightView);
  Fpt3 low = slice.mLow, high = slice.mHigh;
  // A square whose size does not depend on the view direction, snapped to whole texels so edges
  // do not shimmer as the camera moves.
  const float diagonal = slice.mDiagonal;
  // Widens each axis evenly: a box 60 wide with a diagonal of 100 gains 20 on both sides.
  Fpt3 grow = (Fpt3(diagonal, diagonal, diagonal) - (high - low)) * 0.5f;
  low = low - grow;
  high = high + grow;
  const float boxNear = low.mZ;
  const float texel = diagonal / float(std::max(mCurrentResolution, 1));
  if (texel > 0.0f)
  {
    // At a texel of 0.5, 10.3 becomes 10. Low and high lie a whole number of texels apart, so both
    // move down alike and the size stays.
    low.mX = std::floor(low.mX / texel) * texel;
    low.mY = std::floor(low.mY / texel) * texel;
    high.mX = std::floor(high.mX / texel) * texel;
    high.mY = std::floor(high.mY / texel) * texel;
  }
  // Near and far: the scene box around the camera, clipped to the cascade's x and y.
  float nearest = FLT_MAX, farthest = -FLT_MAX;
  // Clipped triangles rather than the cube's corners, since corners outside the square would
  // stretch the depth range. The cube reaches the viewing range each way from the camera.
  for (const auto& triangle : kCubeTriangles)
  {
    std::vector<Fpt3> polygon;
    for (int corner : triangle)
      polygon.push_back(TransformPoint(kCubeCorners[corner] * range + cameraPosition, lightView));
    polygon = Clip(polygon, 0, low.mX, 1.0f);
    polygon = Clip(polygon, 0, high.mX, -1.0f);
    polygon = Clip(polygon, 1, low.mY, 1.0f);
    polygon = Clip(polygon, 1, high.mY, -1.0f);
    for (Fpt3 p : polygon)
    {
      nearest = std::min(nearest, p.mZ);
      farthest = std::max(farthest, p.mZ);
    }
  }
  // A slice that keeps nothing of the scene keeps its last projection.
  if (nearest > farthest)
    return;
  nearest = std::max(nearest, boxNear);
  if (nearest >= farthest)
    return;
  mProjections[cascade] = Graphics::OrthographicOffCenter(low.mX, high.mX, low.mY, high.mY, nearest, farthest);
  mFar[cascade] = farDistance;
  // Only the pixels of the slice read the cascade (those of the filter's footprint around it
  // too): casters elsewhere in the square cast onto nothing seen. The margin lets the camera move
  // a little before a kept cascade must be drawn again.
  const float margin = kCasterMargin * diagonal + kCasterMarginTexels * texel;
  CasterBounds& bounds = mCasterBounds[cascade];
  bounds = {slice.mLow.mX - margin, slice.mHigh.mX + margin, slice.mLow.mY - margin, slice.mHigh.mY + margin};
  // Past the square nothing is drawn anyway.
  mCasterProjections[cascade] =
    Graphics::OrthographicOffCenter(std::max(low.mX, bounds.mLowX), std::min(high.mX, bounds.mHighX),
                                    std::max(low.mY, bounds.mLowY), std::min(high.mY, bounds.mHighY), nearest, farthest);
}

int CascadedShadowMap::CreateResources()
{
  const ShadowSettings& settings = *mSettings;
  if (mCurrentCount == settings.mCascadeCount && mCurrentFormat == settings.mDepthFormat &&
      mCurrentResolution == settings.mResolution)
    return 0;
  mCurrentCount = settings.mCascadeCount;
  mCurrentFormat = settings.mDepthFormat;
  mCurrentResolution = settings.mResolution;
  const float size = float(mCurrentResolution);
  if (!mClearQuads)
    mClearQuads = std::make_unique<SpriteBatch>(*gVertexBufferPool);
  mClearQuads->Clear();
  for (int i = 0; i < mCurrentCount; ++i)
  {
    mQuadOffsets[i] = mClearQuads->AddQuad(float(i) * size, 0.0f, size, size, kClearDepth);
    mViewports[i] = {float(i) * size, 0.0f, size, size, 0.0f, 1.0f};
  }
  mAtlasViewport = {0.0f, 0.0f, size * float(mCurrentCount), size, 0.0f, 1.0f};
  GfxSamplerDesc pcf;
  pcf.mFilter = eFilterComparisonMinMagLinearMipPoint;
  pcf.mAddressU = pcf.mAddressV = pcf.mAddressW = eAddressBorder;
  pcf.mComparison = eCompareLess;
  pcf.mMaxLod = 0.0f;
  GfxSamplerDesc point;
  point.mFilter = eFilterAnisotropic;
  point.mMaxAnisotropy = 15;
  point.mAddressW = eAddressBorder;
  point.mMaxLod = 0.0f;
  // Dropped first, so that a failed creation leaves no atlas and the later steps skip their work.
  mAtlas.reset();
  if (gDevice->CreateSampler(pcf, mPcfSampler) < 0 || gDevice->CreateSampler(point, mPointSampler) < 0)
    return -1;
  GfxTextureDesc atlas;
  atlas.mWidth = uint32_t(mCurrentResolution * mCurrentCount);
  atlas.mHeight = uint32_t(mCurrentResolution);
  // Typeless, because the same texture is written as depth and read by shaders. Unknown format
  // codes are clamped to the nearest known one.
  atlas.mFormat = kAtlasFormats[std::clamp(mCurrentFormat, 0, 1)];
  atlas.mBindFlags = eBindDepthStencil | eBindShaderResource;
  if (gDevice->CreateTexture(atlas, mAtlas) < 0)
    return -1;
  return 0;
}

// Clearing depth on the device would wipe the whole atlas, kept tiles included, so each refreshed
// tile is overwritten by a quad at the clear depth. The depth state lets the quad through whatever
// the tile held.
int CascadedShadowMap::ClearRefreshedTiles()
{
  Graphics& graphics = *gGraphics;
  graphics.SetDepthState(kDepthAlwaysWrite);
  gDevice->SetViewport(mAtlasViewport);
  const float w = float(mCurrentCount * mCurrentResolution), h = float(mCurrentResolution);
  Matrix toClip;
  // Atlas pixels to clip space with y downwards: (0, 0) goes to (-1, 1) and (w, h) to (1, -1); z
  // passes unchanged.
  toClip.mRight = Fpt3(2.0f / w, 0, 0);
  toClip.mUp = Fpt3(0, -2.0f / h, 0);
  toClip.mForward = Fpt3(0, 0, 1);
  toClip.mPos = Fpt3(-1, 1, 0);
  if (int result = graphics.GetGuiShader()->Bind(toClip); result < 0)
    return result;
  gDevice->SetPixelShader(nullptr);
  for (int i = 0; i < mCurrentCount; ++i)
    if (mRefresh[i])
      mClearQuads->DrawQuad(mQuadOffsets[i]);
  graphics.SetDepthState(kDepthTestAndWrite);
  return 0;
}

int CascadedShadowMap::RenderShadowMaps()
{
  if (!mAtlas)
    return 0;
  Graphics& graphics = *gGraphics;
  bool all = std::all_of(mRefresh.begin(), mRefresh.begin() + mCurrentCount, [](bool b) { return b; });
  if (all)
    gDevice->ClearDepth(*mAtlas, 1.0f);
  gDevice->SetRenderTargets({}, mAtlas.get());
  graphics.SetRasterState(kRasterShadow);
  if (!all)
    if (int result = ClearRefreshedTiles(); result < 0)
      return result;
  for (int i = 0; i < mCurrentCount; ++i)
  {
    if (!mRefresh[i])
      continue;
    // Taken over only when the tile is drawn, so a kept tile stays paired with its old view.
    // FitCascade used the same light view, which must not change between Update and here.
    mViews[i] = mShader->mLightView;
    gDevice->SetViewport(mViewports[i]);
    gDevice->SetPixelShader(nullptr);
    // Culling uses the narrower caster bounds, while the light manager gets the full projection of
    // the tile, the one BuildConstants passes to the shaders.
    graphics.GetFrustum()->ConstructFromMatrix(mCasterProjections[i], mViews[i]);
    if (gLightManager != nullptr)
    {
      gLightManager->mLightView = mViews[i];
      gLightManager->mLightProjection = mProjections[i];
    }
    if (mCasters.IsSet() == 0)
      if (int result = mCasters(i); result < 0)
        return result;
  }
  gDevice->SetRasterState(nullptr);
  // Unbinds the atlas, which cannot be a depth target while shaders read it.
  gDevice->SetRenderTargets({}, nullptr);
  return 0;
}

CascadeConstants CascadedShadowMap::BuildConstants() const
{
  CascadeConstants constants;
  const float resolution = float(mSettings->mResolution), atlasResolution = float(std::max(mCurrentResolution, 1));
  for (int i = 0; i < kSlots; ++i)
  {
    constants.mViews[i] = Transposed(mViews[i]);
    constants.mFar[i] = mFar[i];
    constants.mFarVectors[i][0] = mFar[i];
  }
  // Clip x from -1 to 1 becomes 0 to 1, and y is flipped, so 1 becomes 0.
  Matrix toTexture;
  toTexture.mRight = Fpt3(0.5f, 0, 0);
  toTexture.mUp = Fpt3(0, -0.5f, 0);
  toTexture.mPos = Fpt3(0.5f, 0.5f, 0);
  for (int i = 0; i < mCurrentCount; ++i)
  {
    // An orthographic projection only scales and shifts, so an offset and a scale per axis replace
    // the whole matrix.
    Matrix m = mProjections[i] * toTexture;
    const float offsets[4] = {m.mPos.mX, m.mPos.mY, m.mPos.mZ, 0.0f};
    const float scales[4] = {m.mRight.mX, m.mUp.mY, m.mForward.mZ, 1.0f};
    std::copy(offsets, offsets + 4, constants.mOffsets[i]);
    std::copy(scales, scales + 4, constants.mScales[i]);
  }
  constants.mCascadeCount = mCurrentCount;
  // A filter size of 5 gives -2 and 3, five steps apart.
  constants.mFilterStart = -(mSettings->mFilterSize / 2);
  constants.mFilterEnd = mSettings->mFilterSize / 2 + 1;
  constants.mMinBorder = 1.0f / resolution;
  constants.mMaxBorder = (resolution - 1.0f) / resolution;
  constants.mDepthBias = kDepthBias;
  constants.mTileWidth = 1.0f / float(std::max(mCurrentCount, 1));
  constants.mBlendBand = kBlendBand;
  constants.mTexelSize = 1.0f / atlasResolution;
  // The atlas is as many tiles wide as there are cascades but one tile high: with four at 1024, a
  // texel is 1/4096 wide and 1/1024 high.
  constants.mAtlasTexelWidth = 1.0f / (atlasResolution * float(std::max(mCurrentCount, 1)));
  return constants;
}

// The caller's targets and viewport are set first, even without an atlas, so later draws reach
// them either way. The atlas, its sampler and the constants follow only when there is one.
void CascadedShadowMap::SetShaderConstants(GfxTexture* renderTarget, GfxTexture* depth, const GfxViewport& viewport)
{
  gGraphics->SetRasterState(kRasterCullBack);
  GfxTexture* targets[1] = {renderTarget};
  gDevice->SetRenderTargets(targets, depth);
  gDevice->SetViewport(viewport);
  if (!mAtlas)
    return;
  CascadeConstants constants = BuildConstants();
  gDevice->SetSampler(ePixelStage, kShadowSlot, mPcfSampler.get());
  gDevice->SetTexture(ePixelStage, kAtlasSlot, mAtlas.get());
  if (UploadConstantBuffer(mConstants.get(), &constants, sizeof(constants)) < 0)
    return;
  gDevice->SetConstantBuffer(ePixelStage, kShadowSlot, mConstants.get());
  gDevice->SetConstantBuffer(eVertexStage, kShadowSlot, mConstants.get());
}
