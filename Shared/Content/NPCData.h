#pragma once
// One NPC type: a creature's model, sounds, size distribution, combat values, perception ranges
// and what a dead one yields. Content scripts fill one and hand it to gNPCs, which keeps a copy;
// an NPC's type is the index of that copy in messages. The server's NPC AI gives most fields
// their effect; the client uses the model, sound, speed, animation, quadruped and gore fields.
// Engine thread only (client main thread, server engine thread).

#include <cstdint>
#include <string>

#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/Script/ScriptRef.h"

class NPCData : public ScriptRef
{
public:
  // Script methods (the client registers the first, the server the second): keep the function
  // (the reference passed in becomes the record's) and release the one held before.
  void SetGoreScript(AngelScript::asIScriptFunction* function) { mGoreFunction.Take(function); }
  void SetInteractScript(AngelScript::asIScriptFunction* function) { mInteractFunction.Take(function); }

  // Client: "void GoreFunction(Fpt3)", run where a gored NPC of this type bursts.
  ScriptFunctionHandle mGoreFunction;
  // Server: "void InteractFunction(User @, NPC @)", run when a user interacts with one.
  ScriptFunctionHandle mInteractFunction;

  std::string mName;
  std::string mEditorName; // lookup key; lower-cased when stored
  std::string mDescription;
  std::string mModelName;
  std::string mRunningSoundName;
  std::string mWalkingSoundName;
  std::string mHurtSoundName;
  std::string mDeathSoundName;
  std::string mMeatName; // butchering yield; when set, a dead one can be butchered
  float mMeatAmount = 1.0f;
  std::string mSkinName; // skinning yield; when set, a dead one can be skinned
  float mSkinAmount = 1.0f;
  bool mQuadruped = true; // the client tilts the model to the ground slope
  bool mInteract = false;
  std::string mInteractText;
  std::string mFactionName;
  int32_t mFactionIndex = -1; // resolved by the server once all mods have loaded
  float mHP = 100.0f;         // at scale 1
  // Size: with chance mLargeChance mMedScale + (mMaxScale - mMedScale) * r^mMaxScaleExp,
  // otherwise mMedScale - (mMedScale - mMinScale) * r^mMinScaleExp, r uniform in [0, 1].
  float mMinScale = 0.5f;
  float mMinScaleExp = 2.0f;
  float mMedScale = 1.0f;
  float mMaxScale = 1.5f;
  float mMaxScaleExp = 2.0f;
  float mLargeChance = 0.5f;
  float mSpeed = 40.0f; // running speed at scale 1, units per second
  float mAnimationSpeedWalk = 0.5f;
  float mAnimationSpeedRun = 0.5f;
  float mAttackDamagePeircing = 10.0f;
  float mAttackDamageBlunt = 5.0f;
  float mAttackSpeed = 0.5f;
  float mExperienceGained = 100.0f;
  float mAttackRange = 10.0f;
  float mAttackRangeHeightMax = 10.0f;
  float mAttackRangeHeightMin = -5.0f;
  float mAttackStandoff = 6.0f;
  float mSightRange = 600.0f;
  // Each NPC draws its eat, hate and fear ranges uniformly between these bounds.
  float mEatRangeMin = 300.0f;
  float mEatRangeMax = 500.0f;
  float mHateRangeMin = 30.0f;
  float mHateRangeMax = 200.0f;
  float mFearRangeMin = 20.0f;
  float mFearRangeMax = 50.0f;
  float mGoreHP = 200.0f; // below -mGoreHP health a body is gored
  float mPiercingArmor = 0.0f;
  float mBluntArmor = 0.0f;
};
