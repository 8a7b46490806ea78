// The per-step work of objects (ObjectManager::CalcProcessing): script calc functions,
// generators burning fuel, batteries, furnaces smelting, script power callbacks and the power
// requests of every network.
#include "Server/Objects/BatteryObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Power/PowerNetwork.h"
#include "Server/Power/WiringManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/World/ObjectScriptCalls.h"

#include <algorithm>

using namespace AngelScript;

namespace
{
// Fuel usage is given per thousand units of power drawn.
constexpr float kFuelPerPower = 0.001f;
// A fuel stack at or below this is used up.
constexpr float kSpentFuel = 0.001f;

// Zero stands for fuel that cannot burn, such as an empty slot or no material manager. Callers
// test for a value above zero before they divide by it.
float FuelValue(const FuelSlot& fuel)
{
  return gMaterials != nullptr && !fuel.IsEmpty() ? gMaterials->GetFuelValue(fuel.mItem.mTypeID) : 0.0f;
}

void SetState(Object& object, uint32_t state)
{
  if (object.mState == state)
    return;
  object.mState = state;
  object.UpdateTimestamp();
}

void RunCalcFunction(Object& object, float dt)
{
  if (object.mScriptObject != nullptr && gScript != nullptr)
    ObjectScriptCalls::CallCalc(object.mCalcFunction.Get(), object.mScriptObject, dt, ObjectManager::kScriptSeconds);
}
} // namespace

// The order carries the power flow: own work sets what generators and batteries offer, furnaces
// draw from their networks, script callbacks run, and only then are the networks' requests served.
// Scripts may grow the list, so the passes go by index and not by iterator.
void ObjectManager::CalcProcessing(float dt)
{
  // Entries appended while the passes run (new objects, calc functions enabled by scripts) are
  // processed from the next step on; an object deleted meanwhile leaves an empty place.
  size_t count = mProcessing.size();
  for (size_t i = 0; i < count; ++i)
    if (mProcessing[i] != nullptr)
      CalcOwnWork(i, dt);
  for (size_t i = 0; i < count; ++i)
    if (auto* furnace = dynamic_cast<FurnaceObject*>(mProcessing[i]))
      CalcFurnace(*furnace, dt);
  CalcPowerDraws();
  if (gWiring != nullptr)
    gWiring->ServeRequests(dt);
  size_t kept = 0;
  for (size_t i = 0; i < mProcessing.size(); ++i)
  {
    Object* object = mProcessing[i];
    if (object == nullptr)
      continue;
    // Say count is 4 and the places hold A active, one emptied, B done, C active, then D appended:
    // A, C and D are kept and the list shrinks to three. D stays because it has had no turn yet.
    if (i < count && !object->mProcessed)
    {
      object->mInProcessingList = false;
      continue;
    }
    mProcessing[kept++] = object;
  }
  mProcessing.resize(kept);
}

void ObjectManager::CalcOwnWork(size_t index, float dt)
{
  Object* object = mProcessing[index];
  // Work is claimed anew each step: whatever still has something to do sets the flag again, and
  // the rest leave in the final sweep of CalcProcessing. That is how a plain new object gets a
  // single pass.
  object->mProcessed = false;
  if (object->mCalcFunction.Get() != nullptr)
  {
    object->mProcessed = true;
    RunCalcFunction(*object, dt);
    // The script may have erased its object.
    object = mProcessing[index];
    if (object == nullptr)
      return;
  }
  if (auto* generator = dynamic_cast<GeneratorObject*>(object))
    CalcGenerator(*generator, dt);
  else if (auto* battery = dynamic_cast<BatteryObject*>(object))
    CalcBattery(*battery, dt);
}

void ObjectManager::CalcGenerator(GeneratorObject& generator, float dt)
{
  auto switchOff = [&generator] {
    generator.mPowerAvailable = generator.mPowerDrawn = generator.mPowerDrawnLast = 0.0f;
    SetState(generator, 0);
  };
  // Only state 1 runs. CalcOwnWork cleared mProcessed beforehand, so a generator that is switched
  // off drops out of the list unless it has a calc function.
  if (generator.mState != 1)
  {
    switchOff();
    return;
  }
  const ObjectData& type = generator.Type();
  float fuelValue = FuelValue(generator.mFuel);
  // Without fuel that burns (none, or worth nothing) a generator switches itself off.
  if (!(fuelValue > 0.0f))
  {
    switchOff();
    return;
  }
  // A draw of 500, usage 2, idle usage 0.5 and fuel value 3 give (1 + 0.5) / 3 = 0.5 items per
  // unit of time, so a dt of 0.1 burns 0.05.
  float rate = (generator.mPowerDrawn * type.mFuelUsage * kFuelPerPower + type.mIdleFuelUsage) / fuelValue;
  generator.mFuel.mItem.mCount -= dt * rate;
  if (generator.mFuel.mItem.mCount <= 0.0f)
  {
    generator.mFuel.Empty();
    switchOff();
    return;
  }
  generator.mProcessed = true;
  generator.mPowerDrawnLast = generator.mPowerDrawn;
  generator.mPowerDrawn = 0.0f;
  generator.mPowerAvailable = type.mPowerMax;
}

void ObjectManager::CalcBattery(BatteryObject& battery, float dt)
{
  const ObjectData& type = battery.Type();
  battery.mProcessed = true;
  battery.mCharge = std::max(0.0f, std::min(battery.mCharge - dt * battery.mPowerDrawn, type.mCapacityFuel));
  battery.mPowerDrawnLast = battery.mPowerDrawn;
  battery.mPowerDrawn = 0.0f;
  battery.mPowerAvailable = std::min(battery.mCharge, type.mPowerMax);
  // The request asks for the power that would fill the gap within one step: 10 missing at a dt of
  // 0.5 makes 20, cut to mPowerMax if that is lower. The dt test prevents a division by zero.
  if (battery.mCharge < type.mCapacityFuel && battery.mNetwork != nullptr && dt > 0.0f)
    battery.mNetwork->AddRequest({std::min(type.mPowerMax, (type.mCapacityFuel - battery.mCharge) / dt),
                                  battery.mConsumerLevel, &BatteryObject::OnPowerGranted, &battery});
}

void ObjectManager::CalcFurnace(FurnaceObject& furnace, float dt)
{
  // Without content no recipe is known: the furnace is left as it stands.
  if (gMaterials == nullptr ||
      (furnace.mState != FurnaceObject::eSmelting && furnace.mState != FurnaceObject::eWaitingForPower))
    return;
  const ObjectData& type = furnace.Type();
  const RecipeData* recipe =
    furnace.mRecipe >= 0 && uint32_t(furnace.mRecipe) < gMaterials->GetRecipeCount()
      ? gMaterials->GetRecipe(uint32_t(furnace.mRecipe))
      : nullptr;
  if (recipe == nullptr || !(recipe->mTime > 0.0f))
  {
    LOG_ERROR("A " + type.mName + " stops smelting: recipe " + std::to_string(furnace.mRecipe) +
              (recipe == nullptr ? " does not exist" : " takes no time"));
    SetState(furnace, FurnaceObject::eIdle);
    return;
  }
  // Set before the power test, so a furnace waiting for power stays listed and tries again next
  // step.
  furnace.mProcessed = true;
  float speed = type.mSpeed / recipe->mTime;
  if (recipe->mPower > 0.0f || type.mPowerPerHeat > 0.0f)
  {
    // A batch of 4 with 0.5 power per heat, heat 10 and recipe power 3 needs 20 + 12 = 32. A
    // refusal returns before progress and fuel are touched.
    float need = furnace.mBatchAmount * type.mPowerPerHeat * recipe->mHeat + furnace.mBatchAmount * recipe->mPower;
    if (furnace.mNetwork == nullptr || !furnace.mNetwork->DrawPower(need, furnace.mConsumerLevel))
    {
      SetState(furnace, FurnaceObject::eWaitingForPower);
      return;
    }
    SetState(furnace, FurnaceObject::eSmelting);
  }
  furnace.mProgress += dt * speed;
  float fuelValue = FuelValue(furnace.mFuel);
  if (fuelValue > 0.0f)
  {
    // Fuel is spread over the batch by progress: amount 4, heat 10, usage 0.5 and fuel value 5
    // make 4 items in all, and a step that adds 0.02 progress takes 0.08.
    furnace.mFuel.mItem.mCount -=
      furnace.mBatchAmount * recipe->mHeat * type.mFuelUsage / fuelValue * speed * dt;
    if (furnace.mFuel.mItem.mCount <= kSpentFuel)
      furnace.mFuel.Empty();
  }
  if (furnace.mProgress > 1.0f)
  {
    furnace.mContents.RemoveRecipeInputs(*recipe, furnace.mBatchAmount);
    furnace.mContents.AddRecipeOutputs(*recipe, furnace.mBatchAmount);
    furnace.mProgress = 1.0f;
    SetState(furnace, FurnaceObject::eFinished);
    // Takes back the claim made above, so the finished furnace leaves the list in this step's
    // sweep.
    furnace.mProcessed = false;
  }
}

void ObjectManager::AddPowerDraw(asIScriptFunction* function)
{
  if (function == nullptr)
    return;
  asIScriptFunction* method = function->GetDelegateFunction();
  asITypeInfo* type = function->GetDelegateObjectType();
  if (method == nullptr || type == nullptr || (type->GetFlags() & asOBJ_SCRIPT_OBJECT) == 0)
  {
    LOG_ERROR("AddPowerDraw needs a method of a script object");
    function->Release();
    return;
  }
  auto* object = static_cast<asIScriptObject*>(function->GetDelegateObject());
  PowerDraw draw{method, object, object->GetWeakRefFlag(), ++mPowerDrawSerial};
  // The method and the flag get their own references before the delegate is released, as it may
  // hold the last ones. The object gets none, so a callback does not keep it alive.
  method->AddRef();
  draw.mAlive->AddRef();
  mPowerDraws.push_back(draw);
  function->Release();
}

void ObjectManager::RemovePowerDraw(asIScriptFunction* function)
{
  if (function == nullptr)
    return;
  auto found = std::find_if(mPowerDraws.begin(), mPowerDraws.end(), [function](const PowerDraw& draw) {
    // Two handles to the same method can be different delegates, so method and object are compared
    // instead of the handle. A callback added twice needs two removals.
    return draw.mMethod == function->GetDelegateFunction() && draw.mObject == function->GetDelegateObject();
  });
  if (found == mPowerDraws.end())
    LOG_ERROR("Could not find power callback to remove");
  else
  {
    found->mMethod->Release();
    found->mAlive->Release();
    *found = mPowerDraws.back();
    mPowerDraws.pop_back();
  }
  function->Release();
}

void ObjectManager::ClearPowerDraws()
{
  for (PowerDraw& draw : mPowerDraws)
  {
    draw.mMethod->Release();
    draw.mAlive->Release();
  }
  mPowerDraws.clear();
}

void ObjectManager::CalcPowerDraws()
{
  if (mPowerDraws.empty() || gScript == nullptr)
    return;
  // Callbacks may add and remove callbacks: the step walks the entries there were when it began
  // and skips those removed meanwhile.
  std::vector<uint64_t> serials;
  // Serials are noted instead of positions because RemovePowerDraw moves the last entry into the
  // gap, so an index could miss a callback.
  for (const PowerDraw& draw : mPowerDraws)
    serials.push_back(draw.mSerial);
  for (uint64_t serial : serials)
  {
    auto found = std::find_if(mPowerDraws.begin(), mPowerDraws.end(),
                              [serial](const PowerDraw& draw) { return draw.mSerial == serial; });
    if (found == mPowerDraws.end())
      continue;
    if (found->mAlive->Get())
    {
      LOG_ERROR("Invalid power callback object in CalcPowerCallbacks");
      continue;
    }
    asIScriptObject* object = found->mObject;
    asIScriptFunction* method = found->mMethod;
    // The callback may remove itself or change the vector, so the entry's pointers are copied out
    // and both references are held until the ScriptCall is gone.
    object->AddRef();
    method->AddRef();
    {
      ScriptCall call(*gScript, method);
      if (call.Ready())
      {
        call.Context()->SetObject(object);
        call.Execute(kScriptSeconds);
      }
    }
    method->Release();
    object->Release();
  }
}
