/*
 * Gathers a few values from the running game and turns them into a block of text on the screen. A
 * key press flips the shown flag, which gates both Update and Render. Update fills a DebugInfoView
 * from those globals that exist, passes it with the voxel tree to Compose, and stores the result
 * in the text object that Render draws. Compose also keeps the speed peak between frames, so it
 * should run once per frame.
 */
#include "Client/Console/DebugInfo.h"

#include "Client/Connection/Connection.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/Graphics.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/TextHelpers.h"

#include <sstream>

DebugInfo* gDebugInfo = nullptr;

namespace
{
std::string Flag(bool value)
{
  return value ? "1" : "0";
}

std::string Decimals(float value)
{
  return FloatToString(value, 3);
}

std::string Coordinates(Fpt3 position)
{
  std::ostringstream text;
  text << position.mX << " " << position.mY << " " << position.mZ;
  return text.str();
}
} // namespace

DebugInfo::DebugInfo()
{
  mText.mPosition = kPosition;
}

void DebugInfo::BindKeys(InputManager& input)
{
  input.GetAction("Debug Info").Subscribe(InputAction::Subscriber::Bind<&DebugInfo::OnDebugInfoKey>(this));
}

bool DebugInfo::OnDebugInfoKey(InputAction&, int state)
{
  if (state == eInputPress)
    mShown = !mShown;
  return true;
}

void DebugInfo::Update(float dt)
{
  // Returning here while hidden also stops the peak's clock, since only Compose advances it.
  if (!mShown || gVoxelOctree == nullptr)
    return;
  DebugInfoView view;
  if (gGraphics != nullptr)
    view.mCamera = gGraphics->mCamera.mPos;
  if (gLocalPlayer != nullptr)
    view.mVerticalSpeed = gLocalPlayer->mVelocity.mZ;
  if (gConnection != nullptr)
    view.mPing = gConnection->mSmoothedHalfPing;
  // The world map takes whole world units, not the halved cell coordinates used for the voxel
  // tree.
  if (gWorldMap != nullptr)
    view.mColumnHeight = gWorldMap->GetColumnHeight(int32_t(view.mCamera.mX), int32_t(view.mCamera.mY));
  mText.Clear();
  mText.AddTextAt(Compose(view, *gVoxelOctree, dt), kPosition, TextColour{});
}

void DebugInfo::Render()
{
  if (mShown)
    mText.Render();
}

// The lowest vertical speed is held for kSpeedPeakHold seconds after it was last lowered.
std::string DebugInfo::Compose(const DebugInfoView& view, VoxelOctree& root, float dt)
{
  mLowestSpeedTime += dt;
  // After the hold the current speed replaces the peak even if it is higher: with -12 held and the
  // speed now -1, the peak reads -12 until more than two seconds have passed, then -1.
  if (view.mVerticalSpeed < mLowestSpeed || mLowestSpeedTime > kSpeedPeakHold)
  {
    mLowestSpeed = view.mVerticalSpeed;
    mLowestSpeedTime = 0.0f;
  }
  Ipt3 cell = CameraCell(view.mCamera);
  return "Ray Touching Ground: " + Flag(mRayTouchingGround) + "\n Spring Length: " + Decimals(mSpringLength) +
         "\nSlope: " + Decimals(mSlope) + "\nOn ground: " + Flag(mOnGround) + "\nCalculated Ping: " +
         Decimals(view.mPing) + "\nZ Speed Peak: " + Decimals(mLowestSpeed) + "\nZ Last Landing Impact: " +
         Decimals(mLastLandingImpact) + "\nZ Last Collision Impact: " + Decimals(mLastCollisionImpact) +
         "\nCurrent Chunk Info " + ChunkInfo(root, cell) + "\nHighest Chunk " + std::to_string(view.mColumnHeight) +
         "\nCurrent Coords: " + Coordinates(view.mCamera) + "\nCorrected Voxel Read: " +
         std::to_string(root.GetMaterialAt(cell));
}

std::string DebugInfo::ChunkInfo(VoxelOctree& root, Ipt3 cell)
{
  const VoxelOcttreeBranch* leaf = root.FindLeaf(cell);
  if (leaf == nullptr)
    return "No chunk";
  if (leaf->mData == nullptr)
    return "No Branch Data";
  uint32_t mask = root.GetNeighbourMask(*leaf);
  // Each bit set here must also be set in the tree's mask; extra bits there do no harm. Required
  // 0x5 against 0x7 gives 1, against 0x4 gives 0.
  uint32_t required = leaf->mData->mNeighbourMask;
  return "mValidDataNeighbors " + Flag(leaf->mValidDataNeighbors) + "\nmRunNeighborCheck " +
         Flag(leaf->mRunNeighborCheck) + "\nShould be valid: " + Flag((required & mask) == required) + " " +
         ToHexString(required) + " " + ToHexString(mask);
}

// Each cell spans two units.
Ipt3 DebugInfo::CameraCell(Fpt3 camera)
{
  // The shift rounds down where a division by two would round towards zero: -3.7 truncates to -3
  // and becomes cell -2, while 7.9 becomes 7 and then 3.
  return Ipt3(int32_t(camera.mX) >> 1, int32_t(camera.mY) >> 1, int32_t(camera.mZ) >> 1);
}
