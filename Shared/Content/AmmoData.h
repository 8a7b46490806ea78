#pragma once
// One ammunition type: a cartridge with its bullet, powder and case weights and the sub-types
// (loadings) it comes in, named by editor name and resolved to sub-type indices by
// WeaponManager::ResolveAmmoNames. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptRef.h"

class AmmoData : public ScriptRef
{
public:
  // Appends the name unchanged to mSubTypeNames.
  void AddSubType(const std::string& name) { mSubTypeNames.push_back(name); }
  // Empties mSubTypeNames; mSubTypes keeps its entries.
  void ClearSubTypes() { mSubTypeNames.clear(); }

  std::string mName;
  std::string mEditorName; // lower-cased when stored
  int32_t mIndex = -1;     // position in the ammunition-type list
  float mBulletWeight = 0.001f; // kilograms
  float mPowderWeight = 0.001f;
  float mCaseWeight = 0.001f;
  float mBasePrice = 1.0f;
  std::vector<std::string> mSubTypeNames; // as the script listed them
  std::vector<int32_t> mSubTypes;         // the sub-type indices that resolved
};
