#pragma once
// One world-object type: a tree or rock to harvest, a furnace, a container, a generator, a
// battery or any script-defined thing. Content scripts fill one ("ObjectData") and hand it to the
// object manager, which keeps a copy; an object's type is the index of that copy in messages and
// saves. The class picks what a placed object of the type is and how it works; the script class
// bound by SetObjectClass gives placed objects script behaviour.
//
// Both programs build it the same way; each uses the fields its own Parts read. Engine thread only.

#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/Script/ScriptRef.h"
#include "Shared/Script/ScriptTypeHandle.h"

#include <angelscript.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a placed object of a type is (script enum "ObjectClass").
enum class ObjectClass : int32_t
{
  eNormal = 0,
  eFurnace = 1,
  eContainer = 2,
  eHarvestable = 3,
  eGenerator = 4,
  eBattery = 5,
};

// The tool a harvestable type wants (script enum "HarvestType").
enum class HarvestType : int32_t
{
  eChop = 0,
  ePick = 1,
};

class ObjectData : public ScriptRef
{
public:
  // Script method "void SetObjectClass(const string &in,const string &in)": binds the type to the
  // class of that name in the script module of that name: its type, its factory "Class @Class()"
  // and the methods "void Initilize(ObjectRef @)", "void StateChange(uint)", "void Interact(User
  // @)" and "int CanPickup(User @)" (each empty when the class lacks it). A module that does not
  // exist changes nothing; a class the module lacks leaves the binding empty. Nothing is logged.
  void SetObjectClass(const std::string& moduleName, const std::string& className);
  // Script method "float GetScale() const": a = Random() / 32767, then c = Random() / 32767; when
  // mLargeChance > c: mMedScale + (mMaxScale - mMedScale) a^mMaxScaleExp, else
  // mMedScale - (mMedScale - mMinScale) a^mMinScaleExp. Draws two numbers of the game's generator.
  float GetScale() const;
  bool HasScriptClass() const { return mFactory.Get() != nullptr; }
  // Appends the type's lines for the help and inventory windows: name, size (itemScale: the
  // scale of the stored object shown, when there is one), speed, capacities, a generator's
  // output and consumption, fuel usage, then the description. Each line ends in "\n" except the
  // generator's output and idle-consumption lines, which run on into the next.
  void GetTooltip(std::vector<std::string>& lines, std::optional<float> itemScale) const;

  // Registers the enums ObjectClass and HarvestType and the counted type "ObjectData" with its
  // properties and methods. Once, at start-up, after "ObjectRef" is declared. The first negative
  // registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  ObjectClass mObjectClass = ObjectClass::eNormal;
  HarvestType mHarvestType = HarvestType::eChop;
  int32_t mTypeIndex = -1; // position in the object manager's list, set when the type is added
  std::string mName;
  std::string mEditorName; // lookup key; lower-cased when stored
  std::string mDescription;
  std::string mModelName;
  std::string mCategory;
  std::string mSpawnCategory; // lower-cased when stored
  float mHP = 10.0f;
  float mMinScale = 0.5f;
  float mMinScaleExp = 2.0f;
  float mMedScale = 1.0f;
  float mMaxScale = 1.5f;
  float mMaxScaleExp = 2.0f;
  float mLargeChance = 0.5f;
  float mCapacityRecipe = 0.0f;
  float mCapacityFuel = 0.0f;
  float mSpeed = 1.0f;
  float mFuelUsage = 0.0f;
  float mPowerPerHeat = 0.0f;
  int32_t mTechLevel = 0;
  float mPowerMax = 0.0f;
  float mIdleFuelUsage = 0.0f;
  bool mPowerSink = false;
  bool mPowerSource = false;
  bool mPowerJunction = false;
  bool mNonPhysicalContainer = false;
  bool mTransparentContainer = false;
  std::string mSmelterClass;
  std::string mContextText;
  std::string mHarvestResult;
  float mHarvestActionCount = 5.0f;
  float mHarvestAmount = 0.0f;
  float mHarvestEndurance = 20.0f;
  std::string mHarvestTool;
  uint32_t mHarvestToolLevel = 0;
  std::string mHarvestSound;
  std::string mHarvestFailureSound;
  std::string mHarvestCompleteSound;
  bool mCanBeStored = true;

  // The script class binding.
  ScriptTypeHandle mScriptClass;
  ScriptFunctionHandle mFactory;
  ScriptFunctionHandle mInitilize;   // "void Initilize(ObjectRef @)"
  ScriptFunctionHandle mStateChange; // "void StateChange(uint)" (client)
  ScriptFunctionHandle mInteract;    // "void Interact(User @)" (server)
  ScriptFunctionHandle mCanPickup;   // "int CanPickup(User @)" (server)
};
