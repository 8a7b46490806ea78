#pragma once
// One weapon type: its attack modes, magazines, traits, fire effect, model and trading values.
// Content scripts fill one and hand it to gWeapons, which keeps a copy; WeaponObjects carry the
// index of that copy. Engine thread only (client main thread, server engine thread).

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/AttackModeList.h"
#include "Shared/Content/Magazine.h"
#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/Script/ScriptRef.h"

class WeaponObject;

struct WeaponTrait
{
  std::string mName;
  uint32_t mLevel = 0;
  float mRate = 0.0f;
};

class WeaponData : public ScriptRef
{
public:
  // Script methods. AddAttack and AddMagazine keep a copy and release the handle; a null
  // handle is ignored. SetFireEffect keeps the function (null clears it).
  void AddAttack(AttackMode* mode);
  void AddMagazine(Magazine* magazine);
  void AddTrait(const std::string& name, uint32_t level, float rate);
  void SetFireEffect(AngelScript::asIScriptFunction* function);
  // The first trait of that name, compared without regard to case; null when it has none.
  const WeaponTrait* GetAttribute(const std::string& name) const;

  // The first magazine, or null for a weapon without one.
  const Magazine* GetMagazine() const { return mMagazines.empty() ? nullptr : &mMagazines.front(); }

  // Appends the tooltip lines, each ending in "\n"; with a carried weapon its condition and
  // load are shown. Reads the ammunition lists of gWeapons and the game rules.
  void GetTooltip(std::vector<std::string>& lines, const WeaponObject* instance = nullptr) const;

  std::string mName;
  std::string mEditorName;  // lower-cased when stored
  AttackModeList mAttacks;  // the first is the primary attack
  std::vector<Magazine> mMagazines;
  std::string mType;
  std::string mInfo;
  std::string mFeed;
  std::string mWeaponModel = "Weapons\\Beretta PX4.tkel";
  std::string mWeaponAnimation = "Pistol";
  int32_t mIndex = -1; // position in the weapon list
  std::vector<WeaponTrait> mTraits;
  float mEncumbrence = 0.0f; // while this is the current weapon
  float mWeight = 5.0f;      // kilograms
  float mBasePrice = 100.0f;
  float mDurability = 0.001f; // condition lost per unit of use
  ScriptFunctionHandle mFireEffect; // "void FireEffect(Fpt3, Fpt3, Fpt3)", or none
};
