/*
 * Holds the steps the edit modes share; the console, sound and ray helpers do nothing when their
 * global manager is absent. DrawSelection is stricter: it uses gGraphics and gDevice unchecked, so
 * the caller must have made sure of a renderer first. It draws the box and then the face through
 * one texture slot, so the order of binding and drawing matters.
 */
#include "Client/Player/EditModeTools.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Models/ModelNoLightingShader.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/Texture.h"
#include "Client/Render/WorldQuadBatch.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/World/GridTrace.h"

#include <algorithm>

namespace
{
constexpr uint32_t kTextureSlot = 0;
// The two selection draws: with the depth test, and faint through whatever covers it.
constexpr float kVisibleOpacity = 0.8f;
constexpr float kHiddenOpacity = 0.15f;
} // namespace

namespace EditModeTools
{
void Print(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddItem(text);
}

void Play(SoundFile* sound)
{
  if (gSound != nullptr && sound != nullptr)
    gSound->PlayOneShotSound2D(sound);
}

void PlayNamed(const char* name)
{
  if (gSound != nullptr)
    gSound->PlayNamedSound2D(name);
}

void WalkViewRay(std::vector<Ipt3>& cells, int32_t count, float scale)
{
  cells.clear();
  // Only the position is scaled, since a uniform scale leaves the direction alone. At edge 4 the
  // scale is 0.25, so a camera at x = 10 starts at 2.5, in the cell covering 8 to 12.
  if (gGraphics != nullptr)
    TraceVoxelRay(cells, gGraphics->mCamera.mPos * scale, gGraphics->mCamera.mForward, count);
}

Ipt3 ClampUnit(Ipt3 v)
{
  return Ipt3(std::clamp(v.mX, -1, 1), std::clamp(v.mY, -1, 1), std::clamp(v.mZ, -1, 1));
}

Fpt3 ToFloat(Ipt3 v)
{
  return Fpt3(float(v.mX), float(v.mY), float(v.mZ));
}

int32_t& Axis(Ipt3& v, int axis)
{
  // The reference lets callers write through it, and means a const vector has to be copied first.
  return axis == 0 ? v.mX : axis == 1 ? v.mY : v.mZ;
}

int FirstAxis(Ipt3 v)
{
  return v.mX != 0 ? 0 : v.mY != 0 ? 1 : v.mZ != 0 ? 2 : -1;
}

void Subscribe(InputManager& input, std::span<const ToolAction> actions, bool subscribe)
{
  for (const auto& [action, handler] : actions)
  {
    if (subscribe)
      input.GetAction(action).Subscribe(handler);
    else
      input.GetAction(action).Unsubscribe(handler);
  }
}

void DrawSelection(const MeshBuffers& mesh, const Matrix& world, int32_t buildMaterial, GfxTexture* terrainMaterials,
                   const SelectionFace& face)
{
  Graphics& graphics = *gGraphics;
  BoxelRenderer* boxes = graphics.GetBoxelRenderer();
  if (boxes == nullptr)
    return;
  const uint32_t material = buildMaterial < 0 ? 1u : uint32_t(buildMaterial);
  if (boxes->Begin(world, graphics.mView, graphics.mProjection, material) == 0)
    boxes->BindShaders();
  mesh.Bind();
  gDevice->SetTexture(ePixelStage, kTextureSlot, terrainMaterials);
  if (gSamplerStates != nullptr)
    gSamplerStates->Bind(kTextureSlot, SamplerStates::kLinearWrap);
  // The opacity also picks the pass: the first draw keeps the depth state the caller left, the
  // second turns the test off. The exact comparison holds because both sides are the same
  // constant.
  for (float opacity : {kVisibleOpacity, kHiddenOpacity})
  {
    if (opacity == kHiddenOpacity)
      graphics.SetDepthState(kDepthOff);
    boxes->mDrawValue[0].mValues[0] = opacity;
    if (boxes->UploadDrawValue() == 0)
      gDevice->DrawIndexed(uint32_t(mesh.mIndexCount), 0, 0);
  }
  // The depth test is still off from the second pass, so the face shows through whatever stands
  // before it.
  ModelNoLightingShader* unlit = graphics.GetModelNoLightingShader();
  if (face.mBatch != nullptr && unlit != nullptr &&
      unlit->Set(Matrix(), graphics.mView, graphics.mProjection, Fpt3(1.0f, 1.0f, 1.0f)) == 0)
  {
    gDevice->SetTexture(ePixelStage, kTextureSlot, face.mTexture != nullptr ? face.mTexture->GetView() : nullptr);
    face.mBatch->DrawQuad(face.mQuad);
  }
  graphics.SetDepthState(kDepthTestOnly);
}
} // namespace EditModeTools
