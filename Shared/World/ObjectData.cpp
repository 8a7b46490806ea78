/*
 * Gives an object type its script handlers, random sizes and tooltip text, and exposes the type to
 * AngelScript. RegisterScriptInterface has to run before a script that uses ObjectData is
 * compiled. Scripts can then fill in the registered fields and call SetObjectClass, which looks up
 * the handler methods once and keeps them. GetScale and GetTooltip read the fields without
 * changing them, so their results follow the values held at the call.
 */
#include "Shared/World/ObjectData.h"

#include "Shared/Script/RegisterProperties.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Script/ScriptClass.h"

#include <cmath>

using namespace AngelScript;

namespace
{
// A method of the bound class by its declaration, with a reference for the handle; null when the
// class does not declare it.
asIScriptFunction* Method(asITypeInfo* type, const char* declaration)
{
  // The whole signature has to match: a method of the right name with other parameters gives null.
  // The lookup adds no reference of its own, hence the AddRef.
  asIScriptFunction* method = type->GetMethodByDecl(declaration);
  if (method)
    method->AddRef();
  return method;
}

float Draw()
{
  // Both sides become float before the division, so the fraction is kept.
  return static_cast<float>(Random::Next()) / static_cast<float>(Random::kMax);
}

// Runs before the properties are registered, because their declarations name both enums. The
// values are cast from the C++ enums, so script and C++ numbers cannot drift apart.
int RegisterEnums(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterEnum("ObjectClass");
  const std::pair<const char*, ObjectClass> classes[] = {
    {"eNormal", ObjectClass::eNormal},       {"eFurnace", ObjectClass::eFurnace},
    {"eContainer", ObjectClass::eContainer}, {"eHarvestable", ObjectClass::eHarvestable},
    {"eGenerator", ObjectClass::eGenerator}, {"eBattery", ObjectClass::eBattery},
  };
  for (const auto& [name, value] : classes)
    result += engine->RegisterEnumValue("ObjectClass", name, static_cast<int>(value));
  result += engine->RegisterEnum("HarvestType");
  result += engine->RegisterEnumValue("HarvestType", "eChop", static_cast<int>(HarvestType::eChop));
  result += engine->RegisterEnumValue("HarvestType", "ePick", static_cast<int>(HarvestType::ePick));
  return result.Get();
}
} // namespace

void ObjectData::SetObjectClass(const std::string& moduleName, const std::string& className)
{
  ScriptClass found = ScriptClass::Find(moduleName, className);
  // An unknown module leaves the earlier binding whole. A known module without the class goes on,
  // and every handler below is replaced by null.
  if (!found.mModuleFound)
    return;
  mScriptClass = found.mType;
  mFactory = found.mFactory;
  asITypeInfo* type = found.mType.Get();
  // The declaration text, spelling included, is what a script class must match for its handler to
  // be found. Each handler is optional and stays null when not declared.
  mInitilize.Take(type ? Method(type, "void Initilize(ObjectRef @)") : nullptr);
  mStateChange.Take(type ? Method(type, "void StateChange(uint)") : nullptr);
  mInteract.Take(type ? Method(type, "void Interact(User @)") : nullptr);
  mCanPickup.Take(type ? Method(type, "int CanPickup(User @)") : nullptr);
}

// One draw picks the side of mMedScale, the other how far to go toward that side's limit. With
// scales 0.5, 1 and 2, a chance of 0.25 and exponents of 1, draws a = 0.5 and c = 0.1 give 1.5,
// while c = 0.6 gives 0.75. An exponent of 2 turns a = 0.5 into 0.25, keeping sizes nearer the
// middle.
float ObjectData::GetScale() const
{
  // Both numbers are drawn on every call, a first; swapping them would change the sizes a given
  // random sequence yields.
  float a = Draw();
  float c = Draw();
  if (mLargeChance > c)
    return mMedScale + (mMaxScale - mMedScale) * std::pow(a, mMaxScaleExp);
  return mMedScale - (mMedScale - mMinScale) * std::pow(a, mMinScaleExp);
}

void ObjectData::GetTooltip(std::vector<std::string>& lines, std::optional<float> itemScale) const
{
  lines.push_back("Object: " + mName + "\n");
  // Without an item scale, or at exactly 1, there is no size line. The later lines likewise skip
  // neutral values: 1 for speed, 0 for capacities.
  if (itemScale && *itemScale != 1.0f)
    lines.push_back("Size: " + FloatToString(*itemScale, 2) + "\n");
  if (mSpeed != 1.0f)
    lines.push_back("Speed: " + FloatToString(mSpeed, 2) + "\n");
  if (mCapacityRecipe != 0.0f)
    lines.push_back("Recipe Capacity: " + FloatToString(mCapacityRecipe, 0) + "\n");
  if (mCapacityFuel != 0.0f)
    lines.push_back("Fuel Capacity: " + FloatToString(mCapacityFuel, 0) + "\n");
  bool generator = mObjectClass == ObjectClass::eGenerator;
  if (generator)
  {
    // Scaled by a thousandth for display: 2500 reads as 2.5KW.
    lines.push_back("Max Output: " + FloatToString(mPowerMax * 0.001f, 1) + "KW");
    // The stored rate is per second, so 0.05 shows as 3 per minute.
    lines.push_back("Idle Fuel Consumption per minute: " + FloatToString(mIdleFuelUsage * 60.0f, 2));
    lines.push_back("Fuel Consumption per KW/minute: " + FloatToString(mFuelUsage * 60.0f, 2) + "\n");
  }
  // Generators are left out because their mFuelUsage was already shown above as a rate per KW; for
  // others it is a fraction, 0.25 showing as 25.
  if (mFuelUsage != 0.0f && !generator)
    lines.push_back("Fuel Usage: " + FloatToString(mFuelUsage * 100.0f, 0) + "%%\n");
  // Added even when empty, so the description is the last entry.
  lines.push_back(mDescription);
}

int ObjectData::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // The type comes first, since properties and methods can only be attached to a registered type.
  result += RegisterScriptRefType<ObjectData>(engine, "ObjectData");
  result += RegisterEnums(engine);
  // Scripts reach these fields directly by offset, and AngelScript cannot check the declared type
  // against the C++ member. Changing a member's type means changing its declaration here too.
  result += RegisterProperties(engine, "ObjectData",
                               {{"ObjectClass mObjectClass", asOFFSET(ObjectData, mObjectClass)},
                                {"HarvestType mHarvestType", asOFFSET(ObjectData, mHarvestType)},
                                {"string mName", asOFFSET(ObjectData, mName)},
                                {"string mEditorName", asOFFSET(ObjectData, mEditorName)},
                                {"string mDescription", asOFFSET(ObjectData, mDescription)},
                                {"string mModelName", asOFFSET(ObjectData, mModelName)},
                                {"string mCategory", asOFFSET(ObjectData, mCategory)},
                                {"string mSpawnCategory", asOFFSET(ObjectData, mSpawnCategory)},
                                {"float mHP", asOFFSET(ObjectData, mHP)},
                                {"float mMinScale", asOFFSET(ObjectData, mMinScale)},
                                {"float mMinScaleExp", asOFFSET(ObjectData, mMinScaleExp)},
                                {"float mMedScale", asOFFSET(ObjectData, mMedScale)},
                                {"float mMaxScale", asOFFSET(ObjectData, mMaxScale)},
                                {"float mMaxScaleExp", asOFFSET(ObjectData, mMaxScaleExp)},
                                {"float mLargeChance", asOFFSET(ObjectData, mLargeChance)},
                                {"float mCapacityRecipe", asOFFSET(ObjectData, mCapacityRecipe)},
                                {"float mCapacityFuel", asOFFSET(ObjectData, mCapacityFuel)},
                                {"float mSpeed", asOFFSET(ObjectData, mSpeed)},
                                {"float mFuelUsage", asOFFSET(ObjectData, mFuelUsage)},
                                {"float mPowerPerHeat", asOFFSET(ObjectData, mPowerPerHeat)},
                                {"int mTechLevel", asOFFSET(ObjectData, mTechLevel)},
                                {"float mPowerMax", asOFFSET(ObjectData, mPowerMax)},
                                {"float mIdleFuelUsage", asOFFSET(ObjectData, mIdleFuelUsage)},
                                {"bool mPowerSink", asOFFSET(ObjectData, mPowerSink)},
                                {"bool mPowerSource", asOFFSET(ObjectData, mPowerSource)},
                                {"bool mPowerJunction", asOFFSET(ObjectData, mPowerJunction)},
                                {"bool mNonPhysicalContainer", asOFFSET(ObjectData, mNonPhysicalContainer)},
                                {"bool mTransparentContainer", asOFFSET(ObjectData, mTransparentContainer)},
                                {"string mSmelterClass", asOFFSET(ObjectData, mSmelterClass)},
                                {"string mContextText", asOFFSET(ObjectData, mContextText)},
                                {"string mHarvestResult", asOFFSET(ObjectData, mHarvestResult)},
                                {"float mHarvestActionCount", asOFFSET(ObjectData, mHarvestActionCount)},
                                {"float mHarvestAmount", asOFFSET(ObjectData, mHarvestAmount)},
                                {"float mHarvestEndurance", asOFFSET(ObjectData, mHarvestEndurance)},
                                {"string mHarvestTool", asOFFSET(ObjectData, mHarvestTool)},
                                {"uint mHarvestToolLevel", asOFFSET(ObjectData, mHarvestToolLevel)},
                                {"string mHarvestSound", asOFFSET(ObjectData, mHarvestSound)},
                                {"string mHarvestFailureSound", asOFFSET(ObjectData, mHarvestFailureSound)},
                                {"string mHarvestCompleteSound", asOFFSET(ObjectData, mHarvestCompleteSound)},
                                {"bool mCanBeStored", asOFFSET(ObjectData, mCanBeStored)}});
  result += engine->RegisterObjectMethod("ObjectData", "void SetObjectClass(const string &in,const string &in)",
                                         asMETHOD(ObjectData, SetObjectClass), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectData", "float GetScale() const", asMETHOD(ObjectData, GetScale),
                                         asCALL_THISCALL);
  return result.Get();
}
