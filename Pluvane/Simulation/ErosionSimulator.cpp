/*
 * Runs the erosion as draws between four equally sized float textures that share one depth target.
 * Initialize validates the map size, creates the targets, builds the geometry and checks the
 * inputs; it must succeed before Step is called. In each active step the water pass writes new
 * water from the two latest water states and the terrain, then the erosion pass writes new terrain
 * from that fresh water. Results always go to the scratch target, and only pointers are exchanged
 * afterwards, so no texel data is copied between passes. On the final step the results are saved
 * after both passes.
 */
#include "Pluvane/Simulation/ErosionSimulator.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/Texture.h"
#include "Client/Render/VertexBufferPool.h"
#include "Pluvane/Graphics/ChannelDDS.h"
#include "Pluvane/Graphics/Graphics.h"
#include "Pluvane/Graphics/TextureManager.h"
#include "Pluvane/Simulation/RainSchedule.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <utility>

namespace Pluvane
{
namespace
{
enum InputMap
{
  eInitialHeightmap = 0,
  eInitialWater = 1,
  eErosionNoise = 2,
  eInitialSediment = 3,
};

constexpr float kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// 0.33 x (red + green + blue) of the sampled texel into one channel of the target.
Matrix GreyInto(int channel)
{
  float values[16] = {};
  // Each of the first three rows feeds one input colour into the chosen output column. For channel
  // 1 the entries 1, 5 and 9 are set, so red, green and blue of 0.2 give 0.198 in green and 0
  // elsewhere.
  for (int row = 0; row < 3; ++row)
    values[row * 4 + channel] = 0.33f;
  return Matrix::FromFloats(values);
}
} // namespace

ErosionSimulator::ErosionSimulator(Graphics& graphics, VertexBufferPool& pool, TextureManager& textures,
                                   const SettingsFile& settings, std::string programFolder)
  : mGraphics(graphics)
  , mPool(pool)
  , mTextures(textures)
  , mSettings(settings)
  , mProgramFolder(std::move(programFolder))
{
}

ErosionSimulator::~ErosionSimulator()
{
  mPool.FreeBatch(mTextBatch);
  mPool.FreeBatch(mPassBatch);
}

int ErosionSimulator::ReadMapSize(const char* key, int32_t& size) const
{
  size = mSettings.GetInt(key);
  uint32_t limit = mGraphics.MaxTextureSize();
  if (size <= 0 || uint32_t(size) > limit)
  {
    LOG_ERROR(std::string("Pluvane.cfg: \"") + key + "\" is " + std::to_string(size) + ", it must be 1 to " +
              std::to_string(limit));
    return -1;
  }
  return 0;
}

int ErosionSimulator::Initialize()
{
  // Made ahead of the checks that can fail, so TextBatch() does not depend on the map settings or
  // inputs being valid.
  mTextBatch = mPool.CreateBatch(eVertexFormatComposite);
  if (ReadMapSize("MapWidth", mWidth) < 0 || ReadMapSize("MapHeight", mHeight) < 0)
    return -1;
  for (RenderTexture& target : mTargets)
    if (int result = target.Create(uint32_t(mWidth), uint32_t(mHeight), eGfxFormatR32G32B32A32Float, 1); result < 0)
    {
      LOG_ERROR("Could not create the map targets of " + std::to_string(mWidth) + " x " + std::to_string(mHeight));
      return result;
    }
  // These are only the starting roles; the passes reassign the pointers, so code must not assume
  // that a given array slot holds the terrain.
  mTerrain = &mTargets[0];
  mWater = &mTargets[1];
  mPreviousWater = &mTargets[2];
  mScratch = &mTargets[3];
  if (int result = mDepth.Create(uint32_t(mWidth), uint32_t(mHeight), eGfxFormatD24UnormS8Uint, 1); result < 0)
  {
    LOG_ERROR("Could not create the map depth target");
    return result;
  }
  mPassBatch = mPool.CreateBatch(eVertexFormatComposite);
  mGeometry.Build(*mPassBatch, mWidth, mHeight);
  if (int result = LoadInputs(); result < 0)
    return result;
  mStep = 0;
  return 0;
}

int ErosionSimulator::LoadInputs()
{
  for (size_t i = 0; i < mInputs.size(); ++i)
  {
    mInputs[i] = mTextures.GetTexture(kInputNames[i]);
    // GetTexture returns an entry even when loading failed and has logged the reason by then, so
    // the missing view is the failure signal.
    if (!mInputs[i]->GetView())
      return -1;
    // Sizes must match exactly: a 512 x 512 input is refused when the map is 1024 x 1024.
    if (mInputs[i]->mWidth != uint32_t(mWidth) || mInputs[i]->mHeight != uint32_t(mHeight))
    {
      LOG_ERROR(std::string(kInputNames[i]) + " is " + std::to_string(mInputs[i]->mWidth) + " x " +
                std::to_string(mInputs[i]->mHeight) + ", the map (\"MapWidth\" x \"MapHeight\") is " +
                std::to_string(mWidth) + " x " + std::to_string(mHeight));
      return -1;
    }
  }
  return 0;
}

float ErosionSimulator::SeaLevel()
{
  float seaLevel = 0.0f;
  if (mSettings.GetFloatEx("SeaLevel", seaLevel))
    return seaLevel;
  // This runs once per active step, so the flag keeps a missing setting from logging thousands of
  // identical warnings.
  if (!mSeaLevelWarned)
    LOG_WARNING("Pluvane.cfg has no \"SeaLevel\": the sea level is 0");
  mSeaLevelWarned = true;
  return 0.0f;
}

void ErosionSimulator::Bind(RenderTexture& target)
{
  GfxTexture* colour = target.GetView();
  gDevice->SetRenderTargets({&colour, 1}, mDepth.mDepthView);
  gDevice->SetViewport(target.mViewport);
}

void ErosionSimulator::Clear(RenderTexture& target)
{
  gDevice->ClearRenderTarget(*target.GetView(), kTransparent);
  gDevice->ClearDepth(*mDepth.mDepthView, 1.0f);
}

void ErosionSimulator::DrawPiece(uint32_t start, uint32_t indices)
{
  // Two indices mean one border line; the quads use six, as two triangles.
  gDevice->SetTopology(indices == 2 ? eTopologyLineList : eTopologyTriangleList);
  mPool.DrawBatch(*mPassBatch, start, indices);
}

void ErosionSimulator::DrawBorder()
{
  // Corner texels lie on two lines. With blending and depth off, the right and left lines are
  // drawn last and decide their values.
  for (uint32_t line : {mGeometry.mTop, mGeometry.mBottom, mGeometry.mRight, mGeometry.mLeft})
    DrawPiece(line, 2);
}

void ErosionSimulator::Step()
{
  mGraphics.SetDepthOff();
  // The counter ends one past the final step, so the maps are written once and later calls stop
  // here.
  if (mStep > kFinalStep)
    return;
  if (mStep == 0)
    Initialise();
  const float seaLevel = SeaLevel();
  WaterPass(seaLevel);
  ErosionPass(seaLevel);
  if (mStep == kFinalStep)
    WriteMaps(seaLevel);
  ++mStep;
}

void ErosionSimulator::Initialise()
{
  Bind(*mTerrain);
  Clear(*mTerrain);
  ShaderObject& swap = mGraphics.mColorSwapShader;
  swap.SetVertexMatrix(mGraphics.Ortho());
  swap.SetPixelMatrix(GreyInto(0));
  swap.Activate(0, mGraphics.Sampler(Graphics::eDrawSampler));
  gDevice->SetTexture(ePixelStage, 0, mInputs[eInitialHeightmap]->GetView());
  DrawPiece(mGeometry.mFull, 6);

  // GreyInto(1) outputs 0 in red, so an unblended draw would wipe out the height just stored
  // there. The new matrix goes into the buffer that is already bound, so Activate is not repeated.
  mGraphics.SetBlendOn();
  swap.SetPixelMatrix(GreyInto(1));
  gDevice->SetTexture(ePixelStage, 0, mInputs[eInitialSediment]->GetView());
  DrawPiece(mGeometry.mFull, 6);

  mGraphics.SetBlendOff();
  swap.SetPixelMatrix(GreyInto(0));
  gDevice->SetTexture(ePixelStage, 0, mInputs[eInitialWater]->GetView());
  // Both water states start equal, so the first water pass sees no difference between current and
  // previous water.
  for (RenderTexture* water : {mWater, mPreviousWater})
  {
    Bind(*water);
    Clear(*water);
    DrawPiece(mGeometry.mFull, 6);
  }
  gDevice->SetTexture(ePixelStage, 0, nullptr);
}

void ErosionSimulator::WaterPass(float seaLevel)
{
  mGraphics.SetBlendOff();
  Bind(*mScratch);
  Clear(*mScratch);
  GfxSampler* sampler = mGraphics.Sampler(Graphics::eCellSampler);
  mGraphics.mWaterShader.SetPixelFloats(RainRate(mStep), seaLevel);
  mGraphics.mWaterShader.Activate(0, sampler);
  gDevice->SetTexture(ePixelStage, 0, mWater->GetView());
  gDevice->SetTexture(ePixelStage, 1, mPreviousWater->GetView());
  gDevice->SetTexture(ePixelStage, 2, mTerrain->GetView());
  DrawPiece(mGeometry.mInterior, 6);
  // The edge shader reuses the three textures bound above, so they must stay bound until the
  // border is drawn. Interior and border together cover the whole target.
  mGraphics.mEdgeShader.SetPixelFloats(seaLevel, 0.0f);
  mGraphics.mEdgeShader.Activate(0, sampler);
  DrawBorder();
  // Unbinds the inputs because these textures become render targets in later passes, and a texture
  // must not be read and written at once.
  for (uint32_t slot = 0; slot < 3; ++slot)
    gDevice->SetTexture(ePixelStage, slot, nullptr);
  // The oldest water becomes the next scratch target. Starting with terrain 0, water 1, previous 2
  // and scratch 3, this gives water 3, previous 1 and scratch 2; the erosion pass then writes
  // target 2 and leaves terrain 2 and scratch 0.
  RenderTexture* written = mScratch;
  mScratch = mPreviousWater;
  mPreviousWater = mWater;
  mWater = written;
}

void ErosionSimulator::ErosionPass(float seaLevel)
{
  Bind(*mScratch);
  Clear(*mScratch);
  GfxSampler* sampler = mGraphics.Sampler(Graphics::eCellSampler);
  mGraphics.mErosionShader.SetPixelUint(mStep);
  mGraphics.mErosionShader.Activate(0, sampler);
  // This is the water written by WaterPass in the same step, so the passes cannot change places.
  // Blending is also still off from there.
  gDevice->SetTexture(ePixelStage, 0, mWater->GetView());
  gDevice->SetTexture(ePixelStage, 1, mTerrain->GetView());
  gDevice->SetTexture(ePixelStage, 2, mInputs[eErosionNoise]->GetView());
  DrawPiece(mGeometry.mInterior, 6);
  mGraphics.mEdgeShader.SetPixelFloats(seaLevel, 0.0f);
  mGraphics.mEdgeShader.Activate(1, sampler);
  DrawBorder();
  // Slot 2 may stay bound, as the noise map is an input and never a render target.
  gDevice->SetTexture(ePixelStage, 0, nullptr);
  gDevice->SetTexture(ePixelStage, 1, nullptr);
  mGraphics.BindBackBuffer();
  std::swap(mTerrain, mScratch);
}

void ErosionSimulator::WriteMaps(float seaLevel)
{
  const float scale = mSettings.GetFloat("HeightMapScale");
  struct Output
  {
    RenderTexture& mSource;
    const char* mName;
    float mOffset;
    int mChannel;
  };
  const Output outputs[] = {
    {*mTerrain, "heightmap.dds", -seaLevel, 0},
    {*mTerrain, "sedimentmap.dds", 0.0f, 1},
    {*mWater, "watermap.dds", 0.0f, 0},
  };
  for (const Output& output : outputs)
    if (SaveChannelDDS(output.mSource, mProgramFolder + output.mName, scale, output.mOffset, output.mChannel) < 0)
      mWriteFailed = true;
  if (!mWriteFailed)
    LOG_INFO("Wrote heightmap.dds, sedimentmap.dds and watermap.dds");
}

void ErosionSimulator::FillFrame(FrameContent& content) const
{
  content.mPreviewBatch = mPassBatch;
  content.mPreviewStart = mGeometry.mPreview;
  // The roles change with each step, so views taken before a Step may be outdated after it. They
  // are null until Initialize has made the targets.
  content.mTerrain = mTerrain ? mTerrain->GetView() : nullptr;
  content.mWater = mWater ? mWater->GetView() : nullptr;
  content.mTextBatch = mTextBatch;
}
} // namespace Pluvane
