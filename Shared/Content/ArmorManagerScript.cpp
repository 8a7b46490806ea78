// Script view of armor types, worn pieces and the armor manager.

#include "Shared/Content/ArmorManager.h"
#include "Shared/Script/RegistrationResult.h"
#include "Shared/Content/UniversalObject.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// Exposes the fields a content script fills in before AddArmor; mIndex is not among them, since
// AddArmor sets it on the stored copy.
int RegisterArmorData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<ArmorData>(engine, "ArmorData");
  // Each declared type must match its member's C++ type, because AngelScript accesses raw memory
  // at the offset and cannot check it: mSlot is uint32_t, hence uint.
  const std::pair<const char*, int> properties[] = {
    {"string mName", asOFFSET(ArmorData, mName)},
    {"string mEditorName", asOFFSET(ArmorData, mEditorName)},
    {"float mPiercingResistance", asOFFSET(ArmorData, mPiercingResistance)},
    {"float mBluntResistance", asOFFSET(ArmorData, mBluntResistance)},
    {"float mEncumbrance", asOFFSET(ArmorData, mEncumbrance)},
    {"float mWeight", asOFFSET(ArmorData, mWeight)},
    {"float mBasePrice", asOFFSET(ArmorData, mBasePrice)},
    {"float mDurability", asOFFSET(ArmorData, mDurability)},
    {"float mWinchMaxSpeed", asOFFSET(ArmorData, mWinchMaxSpeed)},
    {"float mWinchMaxTorque", asOFFSET(ArmorData, mWinchMaxTorque)},
    {"float mWinchMaxLength", asOFFSET(ArmorData, mWinchMaxLength)},
    {"float mWinchBrakeTorque", asOFFSET(ArmorData, mWinchBrakeTorque)},
    {"uint mSlot", asOFFSET(ArmorData, mSlot)},
    {"uint mLayer", asOFFSET(ArmorData, mLayer)},
  };
  for (const auto& [declaration, offset] : properties)
    result += engine->RegisterObjectProperty("ArmorData", declaration, offset);
  return result.Get();
}

int RegisterArmorObject(asIScriptEngine* engine)
{
  RegistrationResult result;
  // With asOBJ_NOCOUNT a script handle does not keep the piece alive; its lifetime is decided in
  // C++.
  result += engine->RegisterObjectType("ArmorObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectProperty("ArmorObject", "uint mInvID", asOFFSET(ArmorObject, mInvID));
  // ObjectID must already be known to the engine, or this declaration is refused.
  result += engine->RegisterObjectProperty("ArmorObject", "ObjectID mTypeID", asOFFSET(ArmorObject, mTypeID));
  result += engine->RegisterObjectProperty("ArmorObject", "float mCondition", asOFFSET(ArmorObject, mCondition));
  return result.Get();
}
} // namespace

int ArmorManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Must precede the AddArmor registration below, whose declaration names ArmorData.
  result += RegisterArmorData(engine);
  result += RegisterArmorObject(engine);
  result += engine->RegisterObjectType("ArmorManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  // The handle arrives with a reference that the callee owns, which is why AddArmor ends with
  // Release.
  result += engine->RegisterObjectMethod("ArmorManager", "void AddArmor(ArmorData@)", asMETHOD(ArmorManager, AddArmor),
                                         asCALL_THISCALL);
  // Passes the address of the pointer, not its value, so scripts see whatever gArmors holds when
  // they run.
  result += engine->RegisterGlobalProperty("ArmorManager @ gArmors", &gArmors);
  return result.Get();
}
