/*
 * Carries a placed object through its life on the server: set-up, falling, damage, power draw and
 * the records that are sent or saved. Calc moves the object, lets Land cut the step short and has
 * the octree branch re-check its place. Changes become visible through UpdateTimestamp, which
 * stamps the object and its branch and drops the cached update record, so code that alters a sent
 * field has to call it. Destruction is queued with the manager, not done on the spot.
 */
#include "Server/Objects/Object.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/Objects/ObjectLooseOcttreeBranch.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Power/PowerNetwork.h"
#include "Server/Power/WiringManager.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/DamageData.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/World/CubeTreeQueries.h"
#include "Shared/World/ObjectData.h"
#include "Shared/World/ObjectRef.h"
#include "Shared/World/ObjectScriptCalls.h"
#include "Shared/Script/ScriptManager.h"

#include <algorithm>

using namespace AngelScript;

namespace
{
Object::NPCFeeder gNPCFeeder = nullptr;

// A falling object stops on a cube less than this far ahead along its motion.
constexpr float kCubeStopDistance = 1.0f;
// Steps below this skip the cube test, as a near-zero step gives no usable direction to normalise.
constexpr float kSmallestMove = 0.000001f;

bool Outside(Fpt3 p, Fpt3 low, Fpt3 high)
{
  return p.mX < low.mX || p.mY < low.mY || p.mZ < low.mZ || p.mX > high.mX || p.mY > high.mY || p.mZ > high.mZ;
}
} // namespace

void Object::SetNPCFeeder(NPCFeeder feeder)
{
  gNPCFeeder = feeder;
}

Object::Object(ObjectManager& manager, uint32_t type) : mChangeStamp(gGameClock), mObjectType(type), mManager(manager)
{
}

Object::~Object()
{
  // A derived class's own members, such as a furnace's contents, are already destroyed here, while
  // those of Object are still whole for the network to use.
  if (mNetwork != nullptr)
    mNetwork->RemoveObject(*this);
  mCalcFunction.Take(nullptr);
  if (mScriptObject != nullptr)
    mScriptObject->Release();
}

const ObjectData& Object::Type() const
{
  return *mManager.GetObjectData(mObjectType);
}

std::string Object::PickupRefusal() const
{
  return {};
}

bool Object::CanPickup(User* user) const
{
  std::string refusal = PickupRefusal();
  if (refusal.empty())
    return true;
  if (user != nullptr)
    user->SendMessage(refusal);
  return false;
}

void Object::Initialize()
{
  // The id is taken before the model is looked up, so an object whose model fails to load still
  // has one.
  mManager.TakeID(*this);
  const ObjectData& type = Type();
  mModel = gModelManager != nullptr ? gModelManager->GetModel(type.mModelName) : nullptr;
  if (mModel == nullptr)
  {
    LOG_ERROR("Could not load model: " + type.mModelName);
    return;
  }
  // A model radius of 1.5 at scale 2 gives 3. The octree chooses the branch by this value, so it
  // has to be set before the object is filed.
  mRadius = mModel->mBounds.mRadius * mScale;
  if (type.HasScriptClass() && gScript != nullptr)
    CreateScriptObject();
}

void Object::CreateScriptObject()
{
  mScriptObject = ObjectScriptCalls::CreateScriptObject(Type(), ObjectManager::kScriptSeconds);
  // The member is set before the script's initialiser runs, so calls it makes back into this
  // object already find mScriptObject.
  if (mScriptObject != nullptr)
    ObjectScriptCalls::CallInitilize(Type(), mScriptObject, *this, ObjectManager::kScriptSeconds);
}

void Object::Calc(float dt)
{
  // Speed changes before position: from rest with dt 0.1 the speed becomes -4 and the step -0.4 in
  // z.
  mSpeed.mZ -= kGravity * dt;
  Fpt3 d = mSpeed * dt;
  bool stopped = Land(d);
  // Uses mSpeed again instead of d: Land zeroes the speed when it stops the object, so the height
  // it set is not moved a second time.
  mModelView.mPos = mModelView.mPos + mSpeed * dt;
  if (mBranch != nullptr)
    mBranch->Update(*this);
  if (gWorldMap != nullptr && Outside(Position(), gWorldMap->mBoundsMin, gWorldMap->mBoundsMax))
    DamageObject(DamageData(kOutOfWorldDamage, kOutOfWorldDamage, 1.0f, 2.0f), ObjectRef());
  // mMoving is cleared before the stamp, so the record encoded next shows the object at rest. A
  // stopped object that was not marked as moving gets no stamp.
  if (stopped && mMoving)
  {
    mMoving = false;
    UpdateTimestamp();
  }
  else if (!stopped)
    UpdateTimestamp();
}

// The cube test measures its distance in world units along the unit direction, whatever the
// length of the step, and lowers the object by the step's z times that distance; the voxel test
// then looks along what is left of the step from where the cube test put the object.
bool Object::Land(Fpt3& d)
{
  bool stopped = false;
  if (d.Scaler() >= kSmallestMove && gCubeTree != nullptr)
  {
    Fpt3 direction = d;
    direction.Normalize();
    CubeRayHit hit;
    if (gCubeTree->RayCast(Position(), direction, hit, kCubeStopDistance) && hit.mDistance < kCubeStopDistance)
    {
      mModelView.mPos.mZ += d.mZ * hit.mDistance;
      mSpeed = Fpt3();
      d = d * hit.mDistance;
      stopped = true;
    }
  }
  if (gVoxelTree == nullptr)
    return stopped;
  // Read only now, because the cube test may already have changed the height.
  Fpt3 position = Position();
  Fpt3 start(position.mX, position.mY, position.mZ - 1.0f);
  Fpt3 direction = d;
  Ipt3 cell;
  uint32_t value = 0;
  // A voxel hit has the last word: it replaces the height the cube test left.
  if (gVoxelTree->RayCast(direction, start, start + d, cell, value, true))
  {
    mSpeed = Fpt3();
    mModelView.mPos.mZ = static_cast<float>(cell.mZ) + 1.0f;
    stopped = true;
  }
  return stopped;
}

void Object::CheckSupport()
{
  if (mMoving)
    return;
  Fpt3 below = Position() - Fpt3(0.0f, 0.0f, 1.0f);
  // The shift halves each whole coordinate, rounding down: z 7.3 becomes 7 and then cell 3.
  Ipt3 cell(TruncateCoordinate(below.mX) >> 1, TruncateCoordinate(below.mY) >> 1, TruncateCoordinate(below.mZ) >> 1);
  if (gVoxelTree != nullptr && gVoxelTree->IsInsideGuard(cell) && gVoxelTree->GetCellVoxel(cell) != 0)
    return;
  // Cubes are not tested here. An object standing on one is set moving as well, and the cube test
  // in Land has to stop it.
  mManager.StartMoving(*this);
}

void Object::DamageObject(const DamageData& damage, const ObjectRef& attacker)
{
  float amount = damage.mBluntDamage + damage.mPiercingDamage;
  Player* player = attacker.Get<Player>(ObjectRef::ePlayer);
  if (player != nullptr)
    amount *= GameRules::Instance().mPlayerVsObjectDamage;
  float before = mHP;
  mHP -= amount;
  // Only the hit that takes HP from above 0 to 0 or below goes on, so a destruction is logged and
  // queued once. With HP 5, a hit of 8 leaves -3 and passes; the next hit starts from -3 and
  // returns.
  if (!(before > 0.0f) || mHP > 0.0f)
    return;
  const std::string& name = Type().mName;
  if (player != nullptr && player->mUser != nullptr)
    LOG_DETAIL("User: " + player->mUser->mName + " destroyed object: " + name);
  else if (player != nullptr)
    LOG_DETAIL("Unknown User destroyed object: " + name);
  else if (NPCBody* npc = attacker.Get<NPCBody>(ObjectRef::eNPC))
  {
    if (gNPCFeeder != nullptr)
      gNPCFeeder(*npc);
  }
  else
    LOG_DETAIL("object destroyed by unknown cause (Falling off map?): " + name);
  mManager.QueueErase(*this);
}

void Object::UpdateTimestamp()
{
  mChangeStamp = gGameClock;
  // Makes the next WriteUpdatePacket encode afresh, even in the step in which the record was
  // cached.
  mUpdateRecordStep = 0;
  if (mBranch != nullptr)
  {
    // The branch holds its own copy of the stamp, so mBranchSlot must match the object's place in
    // the branch's lists.
    mBranch->mObjectStamps[mBranchSlot] = gGameClock;
    mBranch->Stamp(gGameClock);
  }
}

void Object::SetMeshAnimation(uint32_t mesh, const Matrix& transform)
{
  size_t parts = mModel != nullptr ? mModel->mParts.size() : 0;
  ObjectScriptCalls::SetMeshAnimation(mMeshAnimations, parts, mesh, transform);
}

void Object::EnableCalc(asIScriptFunction* function)
{
  if (ObjectScriptCalls::TakeCalcFunction(mCalcFunction, function, Type().mName))
    mManager.EnableProcessing(*this);
}

bool Object::DrawPower(float amount)
{
  return mNetwork != nullptr && mNetwork->DrawPower(amount, mConsumerLevel);
}

void Object::SetPowerDisconnect(bool disconnect)
{
  if (disconnect == mPowerDisconnect)
    return;
  // Set before the manager is told, so it sees the new value; without a network the flag is merely
  // stored.
  mPowerDisconnect = disconnect;
  if (mNetwork != nullptr)
    mNetwork->Manager().PowerDisconnectChanged(*this);
}

void Object::DisableCalc()
{
  mCalcFunction.Take(nullptr);
}

Player* Object::GetSpawnOccupant() const
{
  if (gUsers == nullptr)
    return nullptr;
  for (const std::unique_ptr<Player>& player : gUsers->GetPlayers())
    if (player->mSpawnPoint.Get<Object>(ObjectRef::eObject) == this)
      return player.get();
  return nullptr;
}

ObjectMessages::UpdateRecord Object::UpdateRecord() const
{
  return {mID, Quaternion::FromMatrix(mModelView), Position(), mSpeed, mState, mMoving};
}

void Object::WriteCreatePacket(PacketData& records) const
{
  ObjectMessages::CreateRecord record;
  record.mType = static_cast<int32_t>(mObjectType);
  record.mID = mID;
  record.mRotation = Quaternion::FromMatrix(mModelView);
  record.mPosition = Position();
  record.mScale = mScale;
  record.mState = mState;
  record.mMoving = mMoving;
  ObjectMessages::WriteCreateRecord(records, record, VisibleContents());
}

void Object::WriteUpdatePacket(PacketData& records) const
{
  uint64_t step = mManager.StepCount();
  if (mUpdateRecordStep == step)
  {
    records.AddBytes(mUpdateRecord.data(), static_cast<uint32_t>(mUpdateRecord.size()));
    return;
  }
  uint32_t start = records.mPosition;
  ObjectMessages::WriteUpdateRecord(records, UpdateRecord());
  // A write the packet refused (past its limit) leaves nothing to keep.
  if (records.mPosition - start != mUpdateRecord.size())
    return;
  // Copied back out of the packet for the next users of this step. After a refused write the step
  // number is not updated, so the next call encodes again.
  std::copy_n(records.mData.begin() + start, mUpdateRecord.size(), mUpdateRecord.begin());
  mUpdateRecordStep = step;
}

void Object::WriteSaveRecord(PacketData& record) const
{
  // This order is the record's layout: a field added or moved here shifts the class data behind it
  // for the reader.
  record.AddInt(static_cast<int32_t>(mObjectType));
  record.AddInt(mID);
  record.AddFloat(mHP);
  record.AddFloat(mScale);
  float matrix[16];
  mModelView.ToFloats(matrix);
  for (float value : matrix)
    record.AddFloat(value);
  record.AddFpt3(mSpeed);
  record.AddUInt(mState);
  WriteClassData(record);
}
