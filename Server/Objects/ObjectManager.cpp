/*
 * Owns the placed world objects from creation to deletion and drives them one step at a time.
 * CreateObject puts a new object in mUnpublished; NewObject moves it into mObjects and files it by
 * id, in the octree and in the moving and processing lists, which hold plain pointers. FreeObject
 * undoes all of that filing before it deletes the object. Calc runs falling, then per-step work,
 * then queued erasures, and last deletes what was never published. The newest manager also lends
 * its types and world to the players and the item code through free functions.
 */
#include "Server/Objects/ObjectManager.h"

#include "Server/Engine/GameClock.h"
#include "Server/Objects/BatteryObject.h"
#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Players/Player.h"
#include "Server/Save/SaveTranslation.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SwapRemove.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Script/ScriptManager.h"
#include "Shared/World/ObjectBasics.h"
#include "Shared/World/ObjectScriptCalls.h"

#include <algorithm>
#include <cmath>

ObjectManager* gObjects = nullptr;

namespace
{
// The manager whose types and world the item code uses: the newest one created.
ObjectManager* gWorldObjects = nullptr;

ObjectRefHolder* Drop(const WorldObject& building, Fpt3 position, float yaw)
{
  return gWorldObjects != nullptr ? gWorldObjects->DropBuilding(building, position, yaw) : nullptr;
}

ObjectRefHolder* Throw(const UniversalObject& item, Fpt3 start, Fpt3 velocity)
{
  return gWorldObjects != nullptr ? gWorldObjects->ThrowItem(item, start, velocity) : nullptr;
}

const std::string* TypeName(uint32_t index)
{
  return gWorldObjects != nullptr && index < gWorldObjects->GetTypeCount() ? &gWorldObjects->GetObjectData(index)->mName
                                                                          : nullptr;
}

float TypeScale(uint32_t index)
{
  return gWorldObjects != nullptr && index < gWorldObjects->GetTypeCount() ? gWorldObjects->GetObjectData(index)->GetScale()
                                                                          : 1.0f;
}

void LinkItems(ObjectManager* manager)
{
  gWorldObjects = manager;
  Player::SetObjectDropper(manager != nullptr ? &Drop : nullptr);
  Player::SetItemThrower(manager != nullptr ? &Throw : nullptr);
  SetObjectNameLookup(eWorldObject, manager != nullptr ? &TypeName : nullptr);
  ObjectArray::SetWorldObjectScaleRule(manager != nullptr ? ObjectArray::ScaleRule(&TypeScale) : nullptr);
}

} // namespace

ObjectManager::ObjectManager()
{
  mRoot.mHalfSize = kRootHalfSize;
  mRoot.mQuarterSize = kRootHalfSize * 0.5f;
  // A half size of 64 goes with a quarter size of 32 and a loose half size of 128.
  mRoot.mLooseHalfSize = kRootHalfSize * 2.0f;
  LinkItems(this);
}

ObjectManager::~ObjectManager()
{
  // A newer manager may have taken over the links; destroying an older one must leave those in
  // place.
  if (gWorldObjects == this)
    LinkItems(nullptr);
  ClearPowerDraws();
  // Members die in reverse order of declaration, so mTypes would go before mObjects. Emptying the
  // lists here lets the objects be destroyed while their types, the octree and the id generator
  // still exist.
  mObjects.clear();
  mUnpublished.clear();
}

void ObjectManager::AddObjectData(ObjectData* type)
{
  mTypes.Add(type);
}

uint32_t ObjectManager::GetObjectTypeID(const std::string& name) const
{
  return mTypes.FindLogged(name);
}

const ObjectData* ObjectManager::GetObjectData(uint32_t index) const
{
  return mTypes.AtLogged(index);
}

Object* ObjectManager::CreateObject(uint32_t type)
{
  const ObjectData* data = GetObjectData(type);
  if (data == nullptr)
    return nullptr;
  std::unique_ptr<Object> object = ObjectBasics::MakeOfClass<Object, FurnaceObject, ContainerObject, GeneratorObject, BatteryObject>(
      data->mObjectClass, *this, type);
  object->mHP = data->mHP;
  mUnpublished.push_back(std::move(object));
  return mUnpublished.back().get();
}

std::unique_ptr<Object> ObjectManager::TakeUnpublished(Object* object)
{
  auto found = std::find_if(mUnpublished.begin(), mUnpublished.end(),
                            [object](const std::unique_ptr<Object>& each) { return each.get() == object; });
  if (found == mUnpublished.end())
    return nullptr;
  std::unique_ptr<Object> owned = std::move(*found);
  *found = std::move(mUnpublished.back());
  mUnpublished.pop_back();
  return owned;
}

bool ObjectManager::IsPlaceable(const Object& object) const
{
  bool map = gWorldMap != nullptr;
  return ObjectBasics::IsPlaceable(object.Position(), map ? &gWorldMap->mBoundsMin : nullptr,
                                   map ? &gWorldMap->mBoundsMax : nullptr, kPlacementMargin, kFarthestWithoutMap);
}

// Once TakeUnpublished has handed over ownership, a refusal deletes the object on return, so the
// creator must not touch its pointer after false.
bool ObjectManager::NewObject(Object* object)
{
  if (object == nullptr)
    return false;
  std::unique_ptr<Object> owned = TakeUnpublished(object);
  if (!owned)
  {
    LOG_ERROR("NewObject of an object that is not a new one from CreateObject");
    return false;
  }
  if (!IsPlaceable(*owned))
  {
    Fpt3 p = owned->Position();
    LOG_ERROR("Refused a new " + owned->Type().mName + " at (" + ToString(p.mX) + ", " + ToString(p.mY) + ", " +
              ToString(p.mZ) + "): outside the world");
    return false;
  }
  // Runs before the listing below, because mByID is keyed by the id as it stands after this call.
  owned->Initialize();
  Object& placed = *owned;
  placed.mManagerSlot = mObjects.size();
  mObjects.push_back(std::move(owned));
  mByID[placed.mID] = &placed;
  InsertObject(placed);
  StartMoving(placed);
  EnableProcessing(placed);
  return true;
}

void ObjectManager::TakeID(Object& object)
{
  // Id 0 stands for none and leads to a fresh id without a warning; any other id is kept only if
  // the generator accepts it.
  if (object.mID != 0 && mIDs.AddID(object.mID))
    return;
  if (object.mID != 0)
    LOG_WARNING("Object id " + std::to_string(object.mID) + " is taken; the " + object.Type().mName +
                " gets a new one");
  object.mID = mIDs.NewID();
}

Object* ObjectManager::FindObject(int32_t id) const
{
  if (id == 0)
    return nullptr;
  auto found = mByID.find(id);
  return found != mByID.end() ? found->second : nullptr;
}

void ObjectManager::InsertObject(Object& object)
{
  // NewObject has already refused positions that are not finite or too far out, which keeps this
  // growth bounded.
  while (mRoot.Distance(object.Position()) > mRoot.mHalfSize)
    mRoot.Grow();
  mRoot.InsertNew(object);
}

void ObjectManager::DeleteObject(Object* object)
{
  // Comparing pointers and not just ids leaves out an unpublished object that carries the id of a
  // placed one. The object must still be alive, as its id is read here.
  if (object != nullptr && FindObject(object->mID) == object)
    FreeObject(*object);
}

void ObjectManager::FreeObject(Object& object)
{
  if (object.mBranch != nullptr)
    object.mBranch->Remove(object);
  if (object.mInMovingList)
    SwapRemove(mMoving, &object);
  if (object.mInProcessingList)
  {
    // A processing pass that is walking the list skips the emptied place.
    auto found = std::find(mProcessing.begin(), mProcessing.end(), &object);
    if (found != mProcessing.end())
      *found = nullptr;
  }
  if (object.mPendingErase)
    SwapRemove(mPendingErase, &object);
  mByID.erase(object.mID);
  mIDs.ReleaseID(object.mID);
  // The last object takes the freed place, as in every list here: no walk over all objects.
  const size_t slot = object.mManagerSlot;
  mObjects[slot] = std::move(mObjects.back());
  mObjects[slot]->mManagerSlot = slot;
  mObjects.pop_back();
}

void ObjectManager::Clear()
{
  while (!mObjects.empty())
    FreeObject(*mObjects.back());
  mUnpublished.clear();
}

void ObjectManager::StartMoving(Object& object)
{
  if (object.mMoving)
    return;
  object.mMoving = true;
  // An object that stopped earlier in this step is still listed until CalcMoving sweeps it out;
  // starting it again must not list it twice.
  if (!object.mInMovingList)
  {
    object.mInMovingList = true;
    mMoving.push_back(&object);
  }
  object.UpdateTimestamp();
}

void ObjectManager::EnableProcessing(Object& object)
{
  // The flag is set even when the object is already listed, so a request made after its turn in a
  // pass keeps it for the next step.
  object.mProcessed = true;
  if (object.mInProcessingList)
    return;
  object.mInProcessingList = true;
  mProcessing.push_back(&object);
}

void ObjectManager::QueueErase(Object& object)
{
  if (object.mPendingErase)
    return;
  object.mPendingErase = true;
  mPendingErase.push_back(&object);
}

void ObjectManager::Calc(float dt)
{
  ++mStepCount;
  CalcMoving(dt);
  CalcProcessing(dt);
  ErasePending();
  DeleteUnpublished();
}

void ObjectManager::CalcMoving(float dt)
{
  // The count is fixed first: objects that are set moving during this loop wait for the next step.
  size_t count = mMoving.size();
  for (size_t i = 0; i < count; ++i)
    if (mMoving[i]->mMoving)
      mMoving[i]->Calc(dt);
  size_t i = 0;
  while (i < mMoving.size())
  {
    if (mMoving[i]->mMoving)
    {
      ++i;
      continue;
    }
    mMoving[i]->mInMovingList = false;
    // The last entry takes this place, so i stays where it is and that entry is examined next.
    mMoving[i] = mMoving.back();
    mMoving.pop_back();
  }
}

void ObjectManager::ErasePending()
{
  std::vector<Object*> pending;
  // With the list swapped out, an object queued while this loop runs does not disturb it and waits
  // for the next step.
  pending.swap(mPendingErase);
  for (Object* object : pending)
  {
    // The flag must fall before FreeObject, which would otherwise look for the object in the
    // member list it has just left.
    object->mPendingErase = false;
    if (object->mBranch != nullptr)
      object->mBranch->Stamp(gGameClock);
    if (object->mMoving)
    {
      object->mMoving = false;
      object->UpdateTimestamp();
    }
    if (FindObject(object->mID) == object)
      FreeObject(*object);
  }
}

void ObjectManager::DeleteUnpublished()
{
  for (const std::unique_ptr<Object>& object : mUnpublished)
    LOG_WARNING("A " + object->Type().mName + " was created but never placed with NewObject; it is deleted");
  mUnpublished.clear();
}

void ObjectManager::CheckSupportInBox(Fpt3 cornerA, Fpt3 cornerB)
{
  // Corners (5, 0, 2) and (1, 3, 8) give the minimum (1, 0, 2) and the maximum (5, 3, 8).
  Fpt3 boxMin(std::min(cornerA.mX, cornerB.mX), std::min(cornerA.mY, cornerB.mY), std::min(cornerA.mZ, cornerB.mZ));
  Fpt3 boxMax(std::max(cornerA.mX, cornerB.mX), std::max(cornerA.mY, cornerB.mY), std::max(cornerA.mZ, cornerB.mZ));
  std::vector<ObjectLooseOcttreeBranch*> branches;
  mRoot.FindInBox(branches, boxMax, boxMin);
  for (ObjectLooseOcttreeBranch* branch : branches)
    for (Object* object : branch->mObjects)
      object->CheckSupport();
}

void ObjectManager::CheckSupportInSphere(Fpt3 centre, float radius)
{
  Fpt3 reach(radius, radius, radius);
  CheckSupportInBox(centre - reach, centre + reach);
}

Object* ObjectManager::DropBuilding(const WorldObject& building, Fpt3 position, float yaw)
{
  Object* object = CreateObject(building.mTypeID.mID);
  if (object == nullptr)
    return nullptr;
  float c = std::cos(yaw);
  float s = std::sin(yaw);
  // A turn about the z axis with yaw in radians: a quarter turn gives right (0, 1, 0) and up (-1,
  // 0, 0).
  object->mModelView.mRight = Fpt3(c, s, 0.0f);
  object->mModelView.mUp = Fpt3(-s, c, 0.0f);
  object->mModelView.mForward = Fpt3(0.0f, 0.0f, 1.0f);
  object->mModelView.mPos = position;
  object->mScale = building.mScale;
  object->mHP = building.mHealth;
  return NewObject(object) ? object : nullptr;
}

Object* ObjectManager::ThrowItem(const UniversalObject& item, Fpt3 start, Fpt3 velocity)
{
  uint32_t type = GetObjectTypeID(mDefaultAmmoObject);
  const ObjectData* data = mTypes.At(type);
  if (data == nullptr || data->mObjectClass != ObjectClass::eContainer)
  {
    LOG_ERROR("Items cannot be thrown: the drop container '" + mDefaultAmmoObject + "' is no container type");
    return nullptr;
  }
  // The class test above is what permits this cast, and since the type was found, CreateObject has
  // one to build from.
  auto* container = static_cast<ContainerObject*>(CreateObject(type));
  container->mModelView.mPos = start;
  container->mSpeed = velocity;
  container->mContents.AddObject(item);
  return NewObject(container) ? container : nullptr;
}
