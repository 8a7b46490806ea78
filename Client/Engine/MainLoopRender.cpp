// The frame's drawing: MainLoop::Render and the shadow casters' pass. Each renderer draws at its
// step, between the state changes listed here; the passes run in the order of Render.

#include "Client/Engine/MainLoop.h"

#include "Client/Console/DebugInfo.h"
#include "Client/Effects/ParticleManager.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Players/EntityManager.h"
#include "Client/Render/FramePassMark.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/Sky/Grass.h"
#include "Client/Sky/OITRenderer.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sky/Skydome.h"
#include "Client/State/ClientState.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Windows/AvatarMenu.h"
#include "Client/Windows/CrosshairInfo.h"
#include "Client/Windows/ExitMenu.h"
#include "Client/Windows/FloatingText.h"
#include "Client/Windows/Status.h"
#include "Client/World/CubeOctTree.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <string>

namespace
{
// The pixel-shader texture slot the shadow maps bind and the frame unbinds at its end.
constexpr uint32_t kShadowTextureSlot = 2;
} // namespace

int MainLoop::Render()
{
  Graphics& graphics = *gGraphics;
  bool inGame = gGameState == eInGame;
  MarkFramePass("clear");
  // In game the frame clears to the sky dome's current colour, alpha 0.
  const Fpt3 clear = gSkydome ? gSkydome->ClearColour() : Fpt3();
  if (inGame)
    graphics.BeginScene(clear.mX, clear.mY, clear.mZ, 0.0f);
  else
    graphics.BeginScene(0.0f, 0.0f, 0.0f, 1.0f);
  gDevice->SetTopology(eTopologyTriangleList);
  if (inGame)
    if (int result = RenderOpaqueScene(); result < 0)
      return result;
  graphics.SetRasterState(kRasterCullBack);
  if (inGame)
    RenderTransparency();
  MarkFramePass("gui");
  if (int result = RenderInterface(); result < 0)
    return result;
  graphics.SetBlendState(kBlendOpaque);
  graphics.SetDepthState(kDepthTestAndWrite);
  gDevice->SetTexture(ePixelStage, kShadowTextureSlot, nullptr);
  MarkFramePass("present");
  PresentFrame();
  MarkFramePass(nullptr);
  if (gLightManager)
    gLightManager->ResetFrame();
  return 0;
}

// The opaque world, drawn with depth.
int MainLoop::RenderOpaqueScene()
{
  Graphics& graphics = *gGraphics;
  // Shadows: the cascaded shadow maps take the camera and the light's view, render their
  // cascades (calling RenderShadowCasters) and bind the back buffer, depth and viewport again.
  if (int result = RenderShadows(); result < 0)
    return result;
  // The shadow pass leaves the device's raster state unknown: 1 then 0 issues state 0 for sure.
  graphics.SetRasterState(kRasterCullNone);
  graphics.SetRasterState(kRasterCullBack);
  graphics.GetFrustum()->Construct(graphics.mViewingRange, graphics.mProjection, graphics.mView);
  MarkFramePass("terrain");
  if (int result = gVoxelRender->Render(); result < 0)
    return result;
  MarkFramePass("cubes");
  gCubeOctTree->Render();
  MarkFramePass("models");
  if (int result = gProjectiles->Render(); result < 0)
    return result;
  gEntities->Render(0, graphics.mCamera.mPos, PlayerRangeSquared());
  for (const std::unique_ptr<Entity>& entity : gEntities->mEntities)
    entity->mGrapple.Render();
  gClientNPCs->Render(0);
  // The arms and the weapon are drawn over the finished scene (RenderTransparency), which covers
  // all they would draw here: only the legs are drawn with the scene.
  mLocalPlayer->mAvatar.Render(0, false, &mLocalPlayer->mAvatar.mLowerBody);
  gModelRenders->Render(0);
  gObjectPlacement->Render();
  MarkFramePass("water");
  if (int result = gVoxelRender->RenderWater(); result < 0)
    return result;
  MarkFramePass("sky");
  if (gSkyScene)
    gSkyScene->Render();
  return 0;
}

// What is drawn over the opaque world: transparent models, grass, wires, selections, particles
// and the first-person arms.
void MainLoop::RenderTransparency()
{
  Graphics& graphics = *gGraphics;
  MarkFramePass("transparency");
  graphics.SetRasterState(kRasterCullNone);
  graphics.SetBlendState(kBlendPremultiplied);
  if (gOITRenderer == nullptr)
    RenderWiring();
  // Grass and transparency: with grass on, the first transparency pass: the models, other
  // players and NPCs in pass 1 go before the grass.
  if (mGrass && mGrass->IsEnabled())
  {
    if (gOITRenderer)
    {
      gOITRenderer->ClearTargets();
      gOITRenderer->BeginPass();
    }
    RenderTransparentModels();
    MarkFramePass("grass");
    mGrass->Render(mLocalPlayer->mPosition);
    if (gOITRenderer)
    {
      MarkFramePass("transparency composite");
      gOITRenderer->Composite();
    }
    MarkFramePass("transparency");
  }
  graphics.SetBlendState(kBlendPremultiplied);
  graphics.SetRasterState(kRasterCullNone);
  graphics.SetDepthState(kDepthTestOnly);
  // Edit modes: the terrain-edit and building selections, with the wiring's markers.
  if (mLocalPlayer->mTerrainEdit)
  {
    mLocalPlayer->mTerrainEdit->RenderSelection(mVoxelRender->TerrainMaterials());
    mLocalPlayer->mBuilding->Render(mVoxelRender->TerrainMaterials());
  }
  mWiringEditMode->RenderMarkers(mVoxelRender->TerrainMaterials());
  if (gOITRenderer)
  {
    gOITRenderer->ClearTargets();
    gOITRenderer->BeginPass();
    RenderWiring();
  }
  graphics.SetRasterState(kRasterCullBack);
  // Transparent draws, into the transparency targets when transparency is on: the local player's
  // grapple rope; then, with grass off, the transparent models, other players and NPCs (pass 1);
  // the particles within the flora range; the local player's body in pass 1.
  mLocalPlayer->mGrapple.Render();
  if (!mGrass || !mGrass->IsEnabled())
    RenderTransparentModels();
  gParticleManager->Render(graphics.mView, graphics.mProjection, graphics.mCamera.mPos, graphics.mFloraRangeSquared);
  mLocalPlayer->RenderAvatar(1);
  if (gOITRenderer)
  {
    MarkFramePass("transparency composite");
    gOITRenderer->Composite();
  }
  graphics.SetDepthState(kDepthTestAndWrite);
  graphics.SetBlendState(kBlendOpaque);
  gDevice->ClearDepth(*graphics.mDepthView, 1.0f);
  // The first-person arms and weapon over the cleared depth, so walls never cut them.
  mLocalPlayer->mAvatar.Render(0, true, &mLocalPlayer->mAvatar.mUpperBody);
}

// Pass 1 of the models: the instanced objects, then other players and NPCs.
void MainLoop::RenderTransparentModels()
{
  gModelRenders->Render(1);
  gEntities->Render(1, gGraphics->mCamera.mPos, PlayerRangeSquared());
  gClientNPCs->Render(1);
  gGraphics->SetRasterState(kRasterCullNone);
}

// The wires and the wiring edit mode's preview cable, in the transparent section with both faces
// drawn: before the grass without order-independent transparency, in its targets with it.
void MainLoop::RenderWiring()
{
  mWiring->Render();
  mWiringEditMode->RenderPreview();
}

// The 2-D layer in the 1920 x 1080 GUI space, over everything.
int MainLoop::RenderInterface()
{
  Graphics& graphics = *gGraphics;
  graphics.SetDepthState(kDepthOff);
  graphics.SetBlendState(kBlendPremultiplied);
  if (int result = graphics.SetMatrices(Matrix(), Matrix(), graphics.mGuiProjection, Fpt3()); result < 0)
    return result;
  if (int result = graphics.GetGuiShader()->Bind(graphics.mGuiProjection); result < 0)
    return result;
  if (gGameState != eInGame && gLogin)
    gLogin->RenderBackground();
  mFloatingText->Render();
  // The scope, when drawn, leaves out the crosshair, its information and the GUI tree: the scope's
  // clear disc is the aim, and a crosshair over it would hide what the sights are on. In game the
  // crosshair information goes before the tree.
  const bool scoped = gGameState == eInGame && gLocalPlayer != nullptr && gLocalPlayer->RenderScope();
  if (!scoped && gGUIManager->mVisible && !gGUIManager->mOpen)
    gGUIManager->RenderCrosshair();
  if (!scoped && gGameState == eInGame && gLocalPlayer != nullptr && gLocalPlayer->mCrosshair != nullptr)
    gLocalPlayer->mCrosshair->RenderOverlay();
  if (!scoped)
    gGUIManager->Render();
  if (gGUIManager->mVisible)
    mStatus->RenderOverlay();
  mDebugInfo->Render();
  if (gAvatarMenu && graphics.mClientHeight > 0)
    gAvatarMenu->RenderPreview(float(graphics.mClientWidth) / float(graphics.mClientHeight));
  mExitMenu->RenderOnTop();
  return 0;
}

// Other players are drawn within both the viewing range and the server's view range.
float MainLoop::PlayerRangeSquared()
{
  return std::min(gGraphics->mViewingRangeSquared, gGraphics->mServerViewRangeSquared);
}

// A present the driver refused is logged at once and then at most once a minute; the game goes on.
void MainLoop::PresentFrame()
{
  int result = gGraphics->Present();
  uint64_t heldBack = 0;
  if (result >= 0 || !mPresentFailures.ShouldReport(RepeatedFailureLog::Clock::now(), heldBack))
    return;
  std::string repeats = heldBack ? " (" + std::to_string(heldBack) + " more since the last report)" : "";
  LOG_ERROR("Present failed: " + std::to_string(result) + repeats);
}

// The sun's view looks from the origin against the sun's direction.
Matrix MainLoop::SunView(Fpt3 sunDirection)
{
  Matrix sun;
  sun.LookAtDir(Fpt3() - sunDirection, Fpt3(1.0f, 0.0f, 0.0f));
  return Matrix::InvertRigid(sun);
}

int MainLoop::RenderShadows()
{
  Graphics& graphics = *gGraphics;
  ShadowShader* shadows = graphics.GetShadowShader();
  if (shadows == nullptr || gLightManager == nullptr)
    return 0;
  shadows->mCameraView = graphics.mView;
  shadows->mCameraProjection = graphics.mProjection;
  shadows->mProjection = graphics.mProjection;
  shadows->mLightView = SunView(gLightManager->mSunDirection);
  CascadedShadowMap& map = shadows->Map();
  map.Update(graphics.mViewingRange, graphics.mCamera.mPos);
  if (int result = map.RenderShadowMaps(); result < 0)
    return result;
  map.SetShaderConstants(graphics.mBackBufferView, graphics.mDepthView, graphics.mViewport);
  return 0;
}

int MainLoop::RenderShadowCasters(int cascade)
{
  static const char* const kCascadePasses[] = {"shadow cascade 0", "shadow cascade 1", "shadow cascade 2",
                                                "shadow cascade 3", "shadow cascade 4", "shadow cascade 5",
                                                "shadow cascade 6", "shadow cascade 7"};
  MarkFramePass(kCascadePasses[cascade & 7]);
  if (int result = gVoxelRender->RenderShadow(); result < 0)
    return result;
  if (int result = gCubeOctTree->RenderShadow(); result < 0)
    return result;
  gModelRenders->RenderShadow();
  gClientNPCs->RenderShadow();
  gEntities->RenderShadow(gGraphics->mCamera.mPos, PlayerRangeSquared());
  mLocalPlayer->mAvatar.RenderShadow();
  return 0;
}
