/*
 * Runs one placement at a time, from its start to the message that ends it. Start loads the ghost
 * and subscribes the three input handlers; from then on each Render looks for a place with
 * FindPosition and draws the ghost there. The handlers work on what Render left behind: Place
 * sends the point found last, with the rotation OnRotate has built up. Place and Leave both end
 * the placement by clearing mActive, unsubscribing and releasing the ghost.
 */
#include "Client/Player/ObjectPlacement.h"

#include "Client/Input/InputManager.h"
#include "Client/Models/RenderModel.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/EditModeTools.h"
#include "Client/Render/Graphics.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Model/Model.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>
#include <cmath>
#include <string>

ObjectPlacement* gObjectPlacement = nullptr;

namespace
{
using Subscriber = InputAction::Subscriber;

constexpr const char* kPlaceAction = "Object Place";
constexpr const char* kRotateAction = "Object Rotate";
constexpr const char* kExitAction = "Exit Menu";
// A point on a cube's face is moved this far on along the view, off the face.
constexpr float kOffFace = 0.01f;
constexpr float kTurnRounding = 1e-4f;

float DistanceSquared(Fpt3 a, Fpt3 b)
{
  return (a - b).Dot(a - b);
}
} // namespace

ObjectPlacement::ObjectPlacement(InputManager& input)
    : mInput(input)
{
}

ObjectPlacement::~ObjectPlacement()
{
  // The subscriptions are bound to this object, so they must not outlive it; when mActive is
  // false, Place or Leave has already removed them.
  if (mActive)
    Unsubscribe();
}

void ObjectPlacement::StartCarried(int32_t objectType, float scale)
{
  // The sign is tested before the cast, since -1 would become 4294967295 as an unsigned type.
  if (objectType < 0 || gObjects == nullptr || gObjects->GetObjectData(uint32_t(objectType)) == nullptr)
  {
    LOG_WARNING("Ignored an order to place an object of unknown type " + std::to_string(objectType));
    return;
  }
  if (!std::isfinite(scale) || !(scale > 0.0f))
  {
    LOG_WARNING("Ignored an order to place an object at a scale that is not a number above 0");
    return;
  }
  // Set only after both checks, so a refused order leaves a running placement as it was.
  mServerOrdered = true;
  mObjectType = uint32_t(objectType);
  mScale = scale;
  Start();
}

void ObjectPlacement::Start()
{
  ReleaseGhost();
  const ObjectData* type = gObjects != nullptr ? gObjects->GetObjectData(mObjectType) : nullptr;
  if (type == nullptr)
    LOG_WARNING("Placing an object of unknown type " + std::to_string(mObjectType) + " without its model");
  else
  {
    mGhostModel = std::make_unique<Model>();
    if (mGhostModel->LoadModel(type->mModelName) == 0 && gGraphics != nullptr)
    {
      mGhostInstance = std::make_unique<RenderModel>();
      mGhostInstance->Create(*mGhostModel, false);
    }
  }
  mRotation = 0.0f;
  // A restart while active renews only the ghost and the rotation; the handlers are still
  // subscribed and must not be added again.
  if (mActive)
    return;
  mActive = true;
  mInput.GetAction(kExitAction).Subscribe(Subscriber::Bind<&ObjectPlacement::OnExitMenu>(this));
  mInput.GetAction(kPlaceAction).Subscribe(Subscriber::Bind<&ObjectPlacement::OnPlace>(this));
  mInput.GetAction(kRotateAction).Subscribe(Subscriber::Bind<&ObjectPlacement::OnRotate>(this));
}

void ObjectPlacement::ReleaseGhost()
{
  if (mGhostInstance)
    mGhostInstance->Release();
  mGhostInstance.reset();
  mGhostModel.reset();
}

void ObjectPlacement::Unsubscribe()
{
  mInput.GetAction(kExitAction).Unsubscribe(Subscriber::Bind<&ObjectPlacement::OnExitMenu>(this));
  mInput.GetAction(kPlaceAction).Unsubscribe(Subscriber::Bind<&ObjectPlacement::OnPlace>(this));
  mInput.GetAction(kRotateAction).Unsubscribe(Subscriber::Bind<&ObjectPlacement::OnRotate>(this));
}

void ObjectPlacement::Render()
{
  if (!mActive)
    return;
  // The place is searched even without a ghost, so an object whose model did not load can still be
  // put down.
  FindPosition();
  if (!mPositionValid || !mGhostInstance)
    return;
  // A turn about z with the scale in the rows: at 90 degrees and scale 2, c is 0 and s is 2, so
  // right becomes (0, 2, 0) and up (-2, 0, 0).
  const float c = std::cos(mRotation) * mScale, s = std::sin(mRotation) * mScale;
  Matrix world;
  world.mRight = Fpt3(c, s, 0.0f);
  world.mUp = Fpt3(-s, c, 0.0f);
  world.mForward = Fpt3(0.0f, 0.0f, mScale);
  world.mPos = mPosition;
  mGhostInstance->Render(world, 0);
  mGhostInstance->Render(world, 1);
}

// The top of the first ground cell along the view within reach; a placed cube the view meets
// nearer (or, without ground, within reach) gives the point just in front of its face.
void ObjectPlacement::FindPosition()
{
  mPositionValid = false;
  if (gGraphics == nullptr)
    return;
  const Fpt3 camera = gGraphics->mCamera.mPos;
  EditModeTools::WalkViewRay(mCells, kRayCells);
  for (size_t i = kFirstRayCell; i < mCells.size(); ++i)
  {
    Ipt3 cell = mCells[i];
    if (gVoxelOctree == nullptr || gVoxelOctree->GetVoxel(cell) == 0)
      continue;
    const Fpt3 corner = EditModeTools::ToFloat(mCells[i]);
    // The cell's corner decides the reach, and the first filled cell ends the walk even when it is
    // too far. A corner at (10, 20, 5) gives the middle of its top, (10.5, 20.5, 6).
    if (DistanceSquared(corner, camera) < kReachSquared)
    {
      mPosition = corner + Fpt3(0.5f, 0.5f, 1.0f);
      mPositionValid = true;
    }
    break;
  }
  Fpt3 forward = gGraphics->mCamera.mForward;
  const float squared = forward.Dot(forward);
  CubeRayHit hit;
  // The negated comparison also ends the search for a NaN length; a ground place already found
  // stays valid.
  if (gCubeOctTree == nullptr || !(squared >= 1e-6f) || !std::isfinite(squared))
    return;
  forward = forward * (1.0f / std::max(std::sqrt(squared), 1e-8f));
  if (!gCubeOctTree->RayCast(camera, forward, hit))
    return;
  const Fpt3 point = camera + forward * hit.mDistance;
  const float distance = DistanceSquared(point, camera);
  // With ground at 30 units (900), a cube at 20 (400) takes over; without ground, a cube at 49
  // units still counts, as 2401 is below 2500.
  if (mPositionValid ? distance < DistanceSquared(mPosition, camera) : distance < kReachSquared)
  {
    mPosition = point + forward * kOffFace;
    mPositionValid = true;
  }
}

bool ObjectPlacement::OnPlace(InputAction&, int state)
{
  if (state == eInputPress)
    Place();
  return true;
}

bool ObjectPlacement::OnRotate(InputAction&, int state)
{
  if (state != eInputPress)
    return true;
  // Eight steps add up to a little less than a full turn in floats: a turn within rounding of
  // the full one starts again at 0.
  mRotation += kRotationStep;
  if (mRotation >= kFullTurn - kTurnRounding)
    mRotation = std::max(mRotation - kFullTurn, 0.0f);
  return true;
}

bool ObjectPlacement::OnExitMenu(InputAction&, int state)
{
  if (state == eInputPress)
    Leave();
  return true;
}

void ObjectPlacement::Place()
{
  if (!mPositionValid)
    return;
  Send(mPosition);
  mActive = false;
  Unsubscribe();
  ReleaseGhost();
}

void ObjectPlacement::Leave()
{
  mActive = false;
  if (mServerOrdered)
  {
    const Fpt3 feet = mFeet.IsSet() == 0 ? mFeet() : Fpt3();
    // Sent before the flag is cleared, because Send copies mServerOrdered into the message.
    Send(feet + Fpt3(0.0f, 0.0f, kDropHeight));
    mServerOrdered = false;
  }
  Unsubscribe();
  ReleaseGhost();
}

void ObjectPlacement::Send(Fpt3 position)
{
  PlaceObjectPacket message;
  message.mCarried = mServerOrdered;
  message.mPosition = position;
  message.mYaw = mRotation;
  message.mInvID = mInventoryID;
  if (mSend.IsSet() == 0)
    mSend(Encode(message));
}
