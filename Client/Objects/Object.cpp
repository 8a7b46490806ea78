/*
 * Readies a placed object from its type and lets it fall until something stops it. Initialize
 * takes the model first, because the radius and bodies are derived from it and the script object
 * is withheld without it. Calc then changes the speed by gravity, lets Land zero that speed and
 * set the height, and passes the final placement to the octree branch and the collision bodies.
 * Part matrices set by scripts reach the bodies at the next UpdateCollisionBodies.
 */
#include "Client/Objects/Object.h"

#include "Client/Models/ModelRenderManager.h"
#include "Client/Objects/ObjectLooseOcttreeBranch.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"
#include "Shared/World/ObjectRef.h"
#include "Shared/World/ObjectScriptCalls.h"
#include "Shared/Script/ScriptManager.h"

using namespace AngelScript;

namespace
{
constexpr float kSmallestMove = 0.000001f;
} // namespace

Object::Object(ObjectManager& manager, uint32_t type) : mObjectType(type), mManager(manager)
{
}

// The manager must still exist here. mBodies is destroyed after this body has run, so the physics
// world holding the bodies must exist too.
Object::~Object()
{
  if (mScriptObject != nullptr)
    mScriptObject->Release();
  mCalcFunction.Take(nullptr);
  mManager.Forget(*this);
}

// The index must be one the manager knows, since the result is dereferenced.
const ObjectData& Object::Type() const
{
  return *mManager.GetObjectData(mObjectType);
}

void Object::Initialize()
{
  const ObjectData& type = Type();
  if (gModelRenders != nullptr)
  {
    mInstancedModel = gModelRenders->GetInstancedModel(type.mModelName);
    mModel = mInstancedModel != nullptr ? mInstancedModel->GetModel() : nullptr;
  }
  else if (gModelManager != nullptr)
    mModel = gModelManager->GetModel(type.mModelName);
  if (mModel == nullptr)
  {
    LOG_ERROR("Could not load model: " + type.mModelName);
    return;
  }
  // The scale must be set before this point: radius and bodies take it once, and a later change of
  // mScale reaches neither. A bounds radius of 2.5 at scale 2 gives 5.
  mRadius = mModel->mBounds.mRadius * mScale;
  if (type.HasScriptClass() && gScript != nullptr)
    CreateScriptObject();
  if (gPhysicsWorld != nullptr)
    mBodies.Build(*gPhysicsWorld, *mModel, mScale, mModelView);
}

void Object::CreateScriptObject()
{
  mScriptObject = ObjectScriptCalls::CreateScriptObject(Type(), ObjectManager::kScriptSeconds);
  if (mScriptObject != nullptr)
    ObjectScriptCalls::CallInitilize(Type(), mScriptObject, *this, ObjectManager::kScriptSeconds);
}

void Object::Calc(float dt)
{
  // The speed changes before the step is taken from it: from rest, a dt of 0.05 gives a speed of
  // -2 and a step of -0.1.
  mSpeed.mZ -= kGravity * dt;
  Fpt3 d = mSpeed * dt;
  if (!Land(d))
    mMovingWithoutContact = true;
  if (mMovingWithoutContact)
  {
    mFreeMotionTime += dt;
    // The comparison is strict: with steps of 0.25 the fourth reaches exactly 1 and passes, and
    // the fifth triggers the request and restarts the clock.
    if (mFreeMotionTime > kInfoRequestSeconds)
    {
      if (mManager.mSend.IsSet() == 0)
        mManager.mSend(Encode(eObjectRequest, eObjectInfo, IntPacket{mID}));
      ResetFreeMotion();
    }
  }
  // After a landing the speed is zero, so this keeps the height Land set. The branch and the
  // bodies read mModelView, so they must follow.
  mModelView.mPos = mModelView.mPos + mSpeed * dt;
  if (mBranch != nullptr)
    mBranch->Update(*this);
  UpdateCollisionBodies();
}

void Object::ResetFreeMotion()
{
  mFreeMotionTime = 0.0f;
  mMovingWithoutContact = false;
}

// The cube test measures its distance in world units along the unit direction, whatever the
// length of the step, and lowers the object by the step's z times that distance.
bool Object::Land(Fpt3& d)
{
  bool stopped = false;
  Fpt3 position = Position();
  // A step this short gives no usable direction to normalise, so the cube cast is skipped; the
  // terrain cast below still runs.
  if (d.Scaler() >= kSmallestMove && mManager.mCubeRay.IsSet() == 0)
  {
    Fpt3 direction = d;
    direction.Normalize();
    float distance = 0.0f;
    if (mManager.mCubeRay(position, direction, distance) && distance < kCubeStopDistance)
    {
      // With a step z of -0.5 and a cube 0.4 ahead, the object drops by 0.2. The shortened d also
      // shortens the terrain cast.
      mModelView.mPos.mZ += d.mZ * distance;
      mSpeed = Fpt3();
      d = d * distance;
      stopped = true;
    }
  }
  if (gVoxelOctree == nullptr)
    return stopped;
  // The cast starts one unit below the position held before any cube landing, because position is
  // a copy.
  Fpt3 start(position.mX, position.mY, position.mZ - 1.0f);
  Fpt3 direction = d;
  Ipt3 cell;
  uint32_t voxel = 0;
  if (RaycastVoxels(*gVoxelOctree, direction, start, start + d, cell, voxel))
  {
    mSpeed = Fpt3();
    // This sets an absolute height, replacing any lowering by the cube test: a hit in cell z 7
    // puts the object at 8.
    mModelView.mPos.mZ = static_cast<float>(cell.mZ) + 1.0f;
    stopped = true;
  }
  return stopped;
}

void Object::UpdateCollisionBodies()
{
  mBodies.Place(mModelView, mPartMatrices);
}

void Object::SetMeshAnimation(uint32_t part, const Matrix& transform)
{
  // Without a model the count is 0, so no part index is valid.
  size_t parts = mModel != nullptr ? mModel->mParts.size() : 0;
  ObjectScriptCalls::SetMeshAnimation(mPartMatrices, parts, part, transform);
}

void Object::EnableCalc(asIScriptFunction* function)
{
  if (ObjectScriptCalls::TakeCalcFunction(mCalcFunction, function, Type().mName))
    mManager.EnableScriptCalc(*this);
}

void Object::DisableCalc()
{
  mCalcFunction.Take(nullptr);
}
