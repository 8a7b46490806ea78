#pragma once
// How a weapon is loaded: the ammunition type it takes (by editor name, resolved to an index by
// WeaponManager::ResolveAmmoNames), its capacity, reload timing and sounds. A weapon type keeps
// copies; the first is the one reloads and the tooltip use. Engine thread only.

#include <cstdint>
#include <string>

#include "Shared/Script/ScriptRef.h"

class Magazine : public ScriptRef
{
public:
  std::string mReloadSound;
  std::string mReloadSound2D;
  std::string mActionSound;
  std::string mActionSound2D;
  std::string mAmmoEditorName; // lower-cased when the weapon is stored
  uint32_t mClipSize = 10;     // 0: belt fed, fired straight from the ammunition stack
  int32_t mAmmoType = -1;      // resolved from mAmmoEditorName; -1 while unresolved
  float mReloadTime = 1.0f;    // seconds of one reload step
  float mEnduranceReload = 10.0f;
  bool mIndivualReload = false; // one cartridge per reload step
  float mActionTime = 0.0f;     // working the action after loading an empty weapon
};
