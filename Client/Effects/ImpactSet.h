#pragma once
// The effects of hits on one kind of surface ("ImpactSet" for scripts): the sound a bullet makes
// there and the script function that shows it (usually a particle system). Content scripts fill
// one and hand a copy to the impact manager, which resolves the sound at game start. Materials
// name their set; "Flesh" serves creatures and players. Main thread only.

#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/Script/ScriptRef.h"

#include <angelscript.h>

#include <string>

class SoundFile;

class ImpactSet : public ScriptRef
{
public:
  // Script: keeps the function (taking over the script's reference), releasing the one before.
  void SetBulletImpactScript(AngelScript::asIScriptFunction* function) { mScript.Take(function); }

  std::string mImpactSetName;
  std::string mBulletImpactSound;
  // Resolved from mBulletImpactSound at game start; null when no sound has that name.
  SoundFile* mSound = nullptr;
  // void ImpactFunction(Fpt3 position, Fpt3 direction, float strength), or none.
  ScriptFunctionHandle mScript;
};
