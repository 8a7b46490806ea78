/*
 * Holds the world objects and moves each through its life: CreateObject parks it in mUnplaced,
 * Place initialises it and files it in mObjects and the octree, and EraseObject takes it out of
 * both and deletes it. The motion, script and visible lists hold bare pointers to objects they do
 * not own, so Forget must take a dying object out of them. Calc steps motion first, then script
 * functions, then drops what was never placed. Render refills the visible list from the octree and
 * hands the picks to their instanced models.
 */
#include "Client/Objects/ObjectManager.h"

#include "Client/Objects/BatteryObject.h"
#include "Client/Objects/ContainerObject.h"
#include "Client/Objects/FurnaceObject.h"
#include "Client/Objects/GeneratorObject.h"
#include "Client/Models/InstancedModel.h"
#include "Client/Render/Frustum.h"
#include "Client/World/WorldMap.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SwapRemove.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Script/ScriptManager.h"
#include "Shared/World/ObjectBasics.h"
#include "Shared/World/ObjectScriptCalls.h"

#include <algorithm>

ObjectManager* gObjects = nullptr;

namespace
{
// The manager whose type names the item code shows: the newest one created.
ObjectManager* gNamedTypes = nullptr;

// Objects are drawn only when the streamed range reaches this far (and half the viewing range).
constexpr float kLongestNearRange = 170.0f;
// The frustum's far plane: map range x 1.4 + 44.8.
constexpr float kFarScale = 1.4f;
constexpr float kFarMargin = 44.8f;
// Objects are drawn up to the map range less this.
constexpr float kDrawRangeMargin = 64.0f;

const std::string* TypeName(uint32_t index)
{
  // The index is tested here first, so an index beyond the types gives null without
  // GetObjectData's log line.
  return gNamedTypes != nullptr && index < gNamedTypes->GetTypeCount() ? &gNamedTypes->GetObjectData(index)->mName
                                                                      : nullptr;
}

void NameTypes(ObjectManager* manager)
{
  gNamedTypes = manager;
  SetObjectNameLookup(eWorldObject, manager != nullptr ? &TypeName : nullptr);
}

std::string Describe(Fpt3 p)
{
  return "(" + ToString(p.mX) + ", " + ToString(p.mY) + ", " + ToString(p.mZ) + ")";
}
} // namespace

ObjectManager::ObjectManager()
{
  mRoot.MakeRoot();
  NameTypes(this);
}

ObjectManager::~ObjectManager()
{
  // A newer manager may have taken over the lookup; then it is left alone.
  if (gNamedTypes == this)
    NameTypes(nullptr);
  // Objects are deleted here and not by the member destructors: those run in reverse order of
  // declaration, so the pointer lists and the types would be gone before the objects that still
  // use them.
  mObjects.clear();
  mUnplaced.clear();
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
  mUnplaced.push_back(ObjectBasics::MakeOfClass<Object, FurnaceObject, ContainerObject, GeneratorObject, BatteryObject>(
      data->mObjectClass, *this, type));
  return mUnplaced.back().get();
}

// Compares addresses only and never reads through the pointer, so one that is no longer in
// mUnplaced simply gives null.
std::unique_ptr<Object> ObjectManager::TakeUnplaced(Object* object)
{
  auto found = std::find_if(mUnplaced.begin(), mUnplaced.end(),
                            [object](const std::unique_ptr<Object>& each) { return each.get() == object; });
  if (found == mUnplaced.end())
    return nullptr;
  // The last entry fills the gap, so order is not kept: taking A from [A, B, C] leaves [C, B].
  std::unique_ptr<Object> owned = std::move(*found);
  *found = std::move(mUnplaced.back());
  mUnplaced.pop_back();
  return owned;
}

bool ObjectManager::IsPlaceable(Fpt3 position)
{
  // A map that has not arrived yet has empty bounds.
  bool map = gWorldMap != nullptr && gWorldMap->mBoundsMax.mX > gWorldMap->mBoundsMin.mX;
  return ObjectBasics::IsPlaceable(position, map ? &gWorldMap->mBoundsMin : nullptr,
                                   map ? &gWorldMap->mBoundsMax : nullptr, kWorldMargin, kFarthestWithoutMap);
}

bool ObjectManager::NewObject(Object* object)
{
  if (object == nullptr)
  {
    LOG_ERROR("NewObject of a null object");
    return false;
  }
  std::unique_ptr<Object> owned = TakeUnplaced(object);
  if (!owned)
  {
    LOG_ERROR("NewObject of an object that is not a new one from CreateObject");
    return false;
  }
  // Ownership has already left mUnplaced, so a refused object is deleted on return and the
  // caller's pointer must not be used again.
  if (!IsPlaceable(owned->Position()))
  {
    LOG_ERROR("Refused a new " + owned->Type().mName + " at " + Describe(owned->Position()) +
              ": outside the world");
    return false;
  }
  Place(std::move(owned));
  return true;
}

void ObjectManager::Place(std::unique_ptr<Object> object)
{
  // Initialize runs before the object is listed, so FindObject cannot return it until it is
  // initialised.
  object->Initialize();
  // The reference is taken before the move below, which leaves the unique_ptr empty.
  Object& placed = *object;
  mObjects.push_back(std::move(object));
  mRoot.InsertObject(placed);
}

Object* ObjectManager::FindObject(int32_t id) const
{
  // An object that carries id 0 cannot be reached by id, here or in EraseObject.
  if (id == 0)
    return nullptr;
  for (const std::unique_ptr<Object>& object : mObjects)
    if (object->mID == id)
      return object.get();
  return nullptr;
}

void ObjectManager::EraseObject(int32_t id)
{
  auto found = id == 0 ? mObjects.end()
                       : std::find_if(mObjects.begin(), mObjects.end(),
                                      [id](const std::unique_ptr<Object>& object) { return object->mID == id; });
  if (found == mObjects.end())
  {
    LOG_ERROR("Could not find object to erase " + std::to_string(id));
    return;
  }
  // The object leaves mObjects and then its branch before it is destroyed, so nothing that runs
  // during its destruction can reach it through either.
  std::unique_ptr<Object> object = std::move(*found);
  *found = std::move(mObjects.back());
  mObjects.pop_back();
  if (object->mBranch != nullptr)
    object->mBranch->Remove(*object);
  object.reset();
}

void ObjectManager::EnableMotion(Object& object)
{
  if (object.mMotionEnabled)
    return;
  object.mMotionEnabled = true;
  // An object whose motion was switched off stays listed until the next CalcMotion. If it is
  // switched on again before that, a second entry would step it twice a frame.
  if (std::find(mMotion.begin(), mMotion.end(), &object) == mMotion.end())
    mMotion.push_back(&object);
  object.mListedForMotion = true;
}

void ObjectManager::EnableScriptCalc(Object& object)
{
  if (object.mScriptCalcActive)
    return;
  object.mScriptCalcActive = true;
  object.mListedForScriptCalc = true;
  mScriptCalcs.push_back(&object);
}

void ObjectManager::Forget(Object& object)
{
  if (object.mListedForMotion)
    SwapRemove(mMotion, &object);
  if (object.mListedForScriptCalc)
  {
    // A pass that is walking the list skips the emptied place.
    auto found = std::find(mScriptCalcs.begin(), mScriptCalcs.end(), &object);
    if (found != mScriptCalcs.end())
      *found = nullptr;
  }
  // No flag records whether the object was picked, so this list is searched for every dying
  // object.
  mVisible.erase(std::remove(mVisible.begin(), mVisible.end(), &object), mVisible.end());
}

void ObjectManager::Calc(float dt)
{
  CalcMotion(dt);
  RunScriptCalcs(dt);
  // This comes last so that objects created by the motion and script steps above can still be
  // placed within the same Calc.
  for (const std::unique_ptr<Object>& object : mUnplaced)
    LOG_WARNING("A " + object->Type().mName + " was created but never placed with NewObject; it is deleted");
  mUnplaced.clear();
}

void ObjectManager::CalcMotion(float dt)
{
  // The count is fixed at the start, so objects added by a Calc wait for the next frame. The size
  // is tested as well because an object that dies during the loop shortens the list.
  size_t count = mMotion.size();
  for (size_t i = 0; i < count && i < mMotion.size(); ++i)
    if (mMotion[i]->mMotionEnabled)
      mMotion[i]->Calc(dt);
  size_t i = 0;
  while (i < mMotion.size())
  {
    if (mMotion[i]->mMotionEnabled)
    {
      ++i;
      continue;
    }
    // The index stays put because the entry moved in has not been checked yet: with A and C off,
    // [A, B, C] becomes [C, B], then [B].
    mMotion[i] = mMotion.back();
    mMotion.pop_back();
  }
}

void ObjectManager::RunScriptCalcs(float dt)
{
  // Forget empties places without shortening this list, so the first count indices stay valid
  // through the whole pass.
  size_t count = mScriptCalcs.size();
  for (size_t i = 0; i < count; ++i)
  {
    Object* object = mScriptCalcs[i];
    if (object == nullptr)
      continue;
    // Cleared first, so an object with no function to run drops out in the compaction below.
    object->mScriptCalcActive = false;
    if (!object->mMotionEnabled)
      object->UpdateCollisionBodies();
    if (object->mCalcFunction.Get() == nullptr || object->mScriptObject == nullptr || gScript == nullptr)
      continue;
    // Set before the call so that a change the script makes to it stands. The object is not
    // touched after the call, which may have deleted it.
    object->mScriptCalcActive = true;
    ObjectScriptCalls::CallCalc(object->mCalcFunction.Get(), object->mScriptObject, dt, kScriptSeconds);
  }
  // Objects added during the pass have their pass next frame; those whose calc is off leave.
  size_t kept = 0;
  for (size_t i = 0; i < mScriptCalcs.size(); ++i)
  {
    Object* object = mScriptCalcs[i];
    if (object == nullptr)
      continue;
    if (!object->mScriptCalcActive)
    {
      object->mListedForScriptCalc = false;
      continue;
    }
    // Never writes ahead of the read position, and keeps the order: [A, null, B switched off, C]
    // becomes [A, C].
    mScriptCalcs[kept++] = object;
  }
  mScriptCalcs.resize(kept);
}

void ObjectManager::Render(const ObjectView& view)
{
  // Emptied before the early return, so a frame that draws nothing does not keep the last frame's
  // picks.
  mVisible.clear();
  // With viewing range 400 and flora range 300, wanted is 150. A map range of 100 draws nothing; a
  // map range of 200 draws objects nearer than 136, with the far plane at 324.8.
  float near = std::min(view.mMapRange, view.mFloraRange);
  float wanted = std::min(std::min(view.mViewingRange, view.mFloraRange) * 0.5f, kLongestNearRange);
  if (near < wanted)
    return;
  Frustum frustum;
  frustum.Construct(near * kFarScale + kFarMargin, view.mProjection, view.mView);
  float range = std::min(view.mMapRange - kDrawRangeMargin, view.mFloraRange);
  float rangeSquared = range * range;
  mRoot.RenderVisible(frustum, [&](Object& object) {
    Fpt3 p = object.Position();
    Fpt3 d = p - view.mCamera;
    if (d.mX * d.mX + d.mY * d.mY + d.mZ * d.mZ < rangeSquared &&
        frustum.CheckCube(p.mX, p.mY, p.mZ, object.mRadius))
      mVisible.push_back(&object);
  });
  // An object without an instanced model stays in mVisible but adds no instance; one outside the
  // octree has no branch and so passes no lights.
  for (Object* object : mVisible)
    if (object->mInstancedModel != nullptr)
      object->mInstancedModel->AddInstance(object->mModelView, object->mScale,
                                           object->mBranch != nullptr ? &object->mBranch->mLights : nullptr,
                                           &object->mPartMatrices);
}
