/*
 * Builds the sky's objects at a game start, passes them the frame's calls and takes them down
 * again. StartGame makes the skydome first, then the water, the transparency renderer and the
 * clouds, and stops at the first negative result. Update moves the day on; Render draws the
 * horizon water, turns the sky and hands the skydome's rotation and clock to the clouds. The
 * globals gSkydome and gOITRenderer point at objects owned here, so they are cleared together with
 * them.
 */
#include "Client/Sky/SkyScene.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/FramePassMark.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/TextureManager.h"
#include "Client/Sky/Clouds.h"
#include "Client/Sky/OITRenderer.h"
#include "Client/Sky/Skydome.h"
#include "Client/Sky/WaterShader.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"

SkyScene* gSkyScene = nullptr;

SkyScene::SkyScene(VertexBufferPool& pool, const SettingsFile& settings)
    : mPool(pool)
    , mSettings(settings)
{
}

SkyScene::~SkyScene()
{
  Release();
}

int SkyScene::StartGame()
{
  Release();
  mSkydome = std::make_unique<Skydome>(mPool);
  gSkydome = mSkydome.get();
  // Without graphics or textures the start still succeeds with the skydome alone, so the time of
  // day can advance with nothing drawn.
  if (!gGraphics || !gTextureManager)
    return 0;
  mWater = std::make_unique<WaterShader>();
  if (int result = mWater->Initialize(gGraphics->mMsaaCount); result < 0)
  {
    LOG_ERROR("Could not initialize the water shader.");
    return result;
  }
  mWater->UpdateConstants();
  if (int result = StartTransparency(); result < 0)
    return result;
  mClouds = std::make_unique<Clouds>(mPool, gGraphics->mZFar);
  return mClouds->Initialize(mSettings.GetInt("Cloud Resolution"), gGraphics->mClientWidth, gGraphics->mClientHeight,
                             *gTextureManager);
}

int SkyScene::StartTransparency()
{
  if (!gGraphics->mOitEnabled)
    return 0;
  mTransparency = std::make_unique<OITRenderer>(mPool);
  const int result = mTransparency->Initialize(uint32_t(gGraphics->mClientWidth), uint32_t(gGraphics->mClientHeight),
                                               uint32_t(gGraphics->mMsaaCount));
  if (result < 0)
  {
    LOG_ERROR("Could not initialize the Order Independent Transparency shader.");
    return result;
  }
  // Published after a good Initialize, so a failed start leaves the global null.
  gOITRenderer = mTransparency.get();
  return 0;
}

void SkyScene::Update(float dt)
{
  if (mSkydome)
    mSkydome->Update(dt, GameRules::Instance().mDayLength, gLightManager);
}

void SkyScene::Render()
{
  if (!mSkydome || !gGraphics)
    return;
  Graphics& graphics = *gGraphics;
  // A multisampled depth buffer can be read only from feature level 10.1.
  if (mWater && (graphics.mFeatureLevel >= eFeatureLevel10_1 || graphics.mMsaaCount == 1))
    mSkydome->RenderWaterHorizon(*mWater);
  // Must come before the clouds, which take the matrix it rebuilds; a later Update derives the
  // sun's direction from the same matrix.
  mSkydome->TurnSky();
  graphics.SetBlendState(kBlendPremultiplied);
  graphics.SetDepthState(kDepthTestOnly);
  graphics.SetRasterState(kRasterCullNone);
  MarkFramePass("clouds");
  if (mClouds)
    mClouds->Render(mSkydome->SkyRotation(), mSkydome->CloudClock());
  graphics.SetRasterState(kRasterCullBack);
  graphics.SetBlendState(kBlendOpaque);
  graphics.SetDepthState(kDepthTestAndWrite);
}

void SkyScene::SetTimeOfDay(float timeOfDay)
{
  if (mSkydome)
    mSkydome->SetTimeOfDay(timeOfDay);
}

void SkyScene::Release()
{
  mClouds.reset();
  // The global is cleared before its object is destroyed, so it never points at a dead renderer;
  // gSkydome below follows the same order.
  gOITRenderer = nullptr;
  mTransparency.reset();
  mWater.reset();
  gSkydome = nullptr;
  mSkydome.reset();
}
