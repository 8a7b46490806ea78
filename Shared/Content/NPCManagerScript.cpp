// Script view of NPC types, factions, avatars and the NPC manager.

#include "Shared/Content/NPCBody.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Script/RegisterProperties.h"

#include <angelscript.h>

#include <utility>

using namespace AngelScript;

namespace
{
// Registers the faction type in the order AngelScript needs: the type first, then the properties
// and methods that name it. Reactions and foods have no property here, so a script can add them
// only through the two methods.
int RegisterFaction(asIScriptEngine* engine)
{
  // Collects the code of each registration call. A failure does not stop the calls after it, and
  // Get hands the outcome to the caller.
  RegistrationResult result;
  result += RegisterScriptRefType<Faction>(engine, "Faction");
  // Offsets tie each script property straight to the C++ field, so the declared type must match
  // the field's type; a mismatch would make scripts read the wrong bytes.
  result += RegisterProperties(engine, "Faction",
                               {{"string mName", asOFFSET(Faction, mName)},
                                {"float mDefaultUserReaction", asOFFSET(Faction, mDefaultUserReaction)}});
  result += engine->RegisterObjectMethod("Faction", "void AddReaction(string, float, float, float, float)",
                                         asMETHOD(Faction, AddReaction), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("Faction", "void AddFood(string, float, float)", asMETHOD(Faction, AddFood),
                                         asCALL_THISCALL);
  return result.Get();
}

// Must run before the avatar type is registered, whose method takes a WeaponAttachment handle.
// mOffset and mArmOffset need Matrix and Fpt3 to be known to the engine already.
int RegisterWeaponAttachment(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<WeaponAttachment>(engine, "WeaponAttachment");
  result += RegisterProperties(engine, "WeaponAttachment",
                               {{"string mName", asOFFSET(WeaponAttachment, mName)},
                                {"Matrix mOffset", asOFFSET(WeaponAttachment, mOffset)},
                                {"Fpt3 mArmOffset", asOFFSET(WeaponAttachment, mArmOffset)}});
  // Lets scripts copy one attachment's values into another with a plain assignment. asMETHODPR
  // spells out the full signature, which picks the copy assignment even if the class has other
  // overloads of operator=.
  result += engine->RegisterObjectMethod(
    "WeaponAttachment", "WeaponAttachment& opAssign(const WeaponAttachment &in other)",
    asMETHODPR(WeaponAttachment, operator=, (const WeaponAttachment&), WeaponAttachment&), asCALL_THISCALL);
  return result.Get();
}

int RegisterAvatarData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<AvatarData>(engine, "AvatarData");
  result += RegisterProperties(engine, "AvatarData",
                               {{"string mName", asOFFSET(AvatarData, mName)},
                                {"string mFileName", asOFFSET(AvatarData, mFileName)},
                                {"string mBackstory", asOFFSET(AvatarData, mBackstory)}});
  // A plain handle parameter arrives with a reference of its own, which the called method becomes
  // responsible for under AngelScript's native calling rules.
  result += engine->RegisterObjectMethod("AvatarData", "void AddWeaponAttachment(WeaponAttachment @)",
                                         asMETHOD(AvatarData, AddWeaponAttachment), asCALL_THISCALL);
  return result.Get();
}

// Registers the fields that both programs share, then the one script callback that belongs to the
// given side. A script that uses the other side's setter does not compile, because that method is
// unknown to the engine.
int RegisterNPCData(asIScriptEngine* engine, ScriptManager::Side side)
{
  RegistrationResult result;
  result += RegisterScriptRefType<NPCData>(engine, "NPCData");
  // mFactionIndex is left out, so scripts name a faction by mFactionName only. The two function
  // handles are left out as well and are reached through their setters, which manage the
  // references.
  result += RegisterProperties(engine, "NPCData",
                               {{"string mName", asOFFSET(NPCData, mName)},
                                {"string mEditorName", asOFFSET(NPCData, mEditorName)},
                                {"string mDescription", asOFFSET(NPCData, mDescription)},
                                {"string mModelName", asOFFSET(NPCData, mModelName)},
                                {"string mFactionName", asOFFSET(NPCData, mFactionName)},
                                {"string mRunningSoundName", asOFFSET(NPCData, mRunningSoundName)},
                                {"string mWalkingSoundName", asOFFSET(NPCData, mWalkingSoundName)},
                                {"string mHurtSoundName", asOFFSET(NPCData, mHurtSoundName)},
                                {"string mDeathSoundName", asOFFSET(NPCData, mDeathSoundName)},
                                {"string mMeatName", asOFFSET(NPCData, mMeatName)},
                                {"string mSkinName", asOFFSET(NPCData, mSkinName)},
                                {"float mMeatAmount", asOFFSET(NPCData, mMeatAmount)},
                                {"float mSkinAmount", asOFFSET(NPCData, mSkinAmount)},
                                {"float mHP", asOFFSET(NPCData, mHP)},
                                {"float mMinScale", asOFFSET(NPCData, mMinScale)},
                                {"float mMinScaleExp", asOFFSET(NPCData, mMinScaleExp)},
                                {"float mMedScale", asOFFSET(NPCData, mMedScale)},
                                {"float mMaxScale", asOFFSET(NPCData, mMaxScale)},
                                {"float mMaxScaleExp", asOFFSET(NPCData, mMaxScaleExp)},
                                {"float mLargeChance", asOFFSET(NPCData, mLargeChance)},
                                {"float mSpeed", asOFFSET(NPCData, mSpeed)},
                                {"float mAnimationSpeedWalk", asOFFSET(NPCData, mAnimationSpeedWalk)},
                                {"float mAnimationSpeedRun", asOFFSET(NPCData, mAnimationSpeedRun)},
                                {"float mAttackDamagePeircing", asOFFSET(NPCData, mAttackDamagePeircing)},
                                {"float mAttackDamageBlunt", asOFFSET(NPCData, mAttackDamageBlunt)},
                                {"float mAttackSpeed", asOFFSET(NPCData, mAttackSpeed)},
                                {"float mAttackRange", asOFFSET(NPCData, mAttackRange)},
                                {"float mAttackRangeHeightMax", asOFFSET(NPCData, mAttackRangeHeightMax)},
                                {"float mAttackRangeHeightMin", asOFFSET(NPCData, mAttackRangeHeightMin)},
                                {"float mAttackStandoff", asOFFSET(NPCData, mAttackStandoff)},
                                {"float mSightRange", asOFFSET(NPCData, mSightRange)},
                                {"float mEatRangeMin", asOFFSET(NPCData, mEatRangeMin)},
                                {"float mEatRangeMax", asOFFSET(NPCData, mEatRangeMax)},
                                {"float mHateRangeMin", asOFFSET(NPCData, mHateRangeMin)},
                                {"float mHateRangeMax", asOFFSET(NPCData, mHateRangeMax)},
                                {"float mFearRangeMin", asOFFSET(NPCData, mFearRangeMin)},
                                {"float mFearRangeMax", asOFFSET(NPCData, mFearRangeMax)},
                                {"float mExperienceGained", asOFFSET(NPCData, mExperienceGained)},
                                {"float mGoreHP", asOFFSET(NPCData, mGoreHP)},
                                {"float mPiercingArmor", asOFFSET(NPCData, mPiercingArmor)},
                                {"float mBluntArmor", asOFFSET(NPCData, mBluntArmor)},
                                {"string mInteractText", asOFFSET(NPCData, mInteractText)},
                                {"bool mInteract", asOFFSET(NPCData, mInteract)},
                                {"bool mQuadruped", asOFFSET(NPCData, mQuadruped)}});
  // Exactly one branch runs: a side other than eClient gets the interact callback.
  if (side == ScriptManager::eClient)
  {
    // The funcdef has to exist before the method below can use GoreFunction as a parameter type.
    result += engine->RegisterFuncdef("void GoreFunction(Fpt3)");
    result += engine->RegisterObjectMethod("NPCData", "void SetGoreScript(GoreFunction @)",
                                           asMETHOD(NPCData, SetGoreScript), asCALL_THISCALL);
  }
  else
  {
    // User and NPC must both be registered types by now, or this signature cannot be parsed.
    result += engine->RegisterFuncdef("void InteractFunction(User @, NPC @)");
    result += engine->RegisterObjectMethod("NPCData", "void SetInteractScript(InteractFunction @)",
                                           asMETHOD(NPCData, SetInteractScript), asCALL_THISCALL);
  }
  return result.Get();
}

// Comes after the three record types because the Add methods take handles to them.
int RegisterManager(asIScriptEngine* engine)
{
  RegistrationResult result;
  // asOBJ_NOCOUNT means script handles neither add nor release references, so a handle does not
  // keep the manager alive. No factory is registered, so scripts cannot create a second one.
  result += engine->RegisterObjectType("NPCManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  // Only the members listed here are visible to scripts; the index getters stay on the C++ side.
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void AddAvatar(AvatarData@)", asMETHOD(NPCManager, AddAvatar)},
    {"void AddNPC(NPCData@)", asMETHOD(NPCManager, AddNPC)},
    {"void AddFaction(Faction@)", asMETHOD(NPCManager, AddFaction)},
    {"uint GetNPCTypeID(const string &in)", asMETHOD(NPCManager, GetNPCTypeID)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("NPCManager", declaration, method, asCALL_THISCALL);
  // Registers the address of the pointer, not its value: scripts read whatever gNPCs holds when
  // they run, so the manager may be created after this call.
  result += engine->RegisterGlobalProperty("NPCManager @ gNPCs", &gNPCs);
  return result.Get();
}
} // namespace

int NPCManager::RegisterScriptInterface(asIScriptEngine* engine, ScriptManager::Side side)
{
  RegistrationResult result;
  // Declared first because the interact callback's signature names NPC.
  result += engine->RegisterObjectType("NPC", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectProperty("NPC", "Matrix mModelView", asOFFSET(NPCBody, mModelView));
  result += RegisterFaction(engine);
  result += RegisterWeaponAttachment(engine);
  result += RegisterAvatarData(engine);
  result += RegisterNPCData(engine, side);
  result += RegisterManager(engine);
  return result.Get();
}
