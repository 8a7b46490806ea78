#pragma once
// The armor types that content scripts declare, stored by value in the order added; a type's
// index is its position and is what ArmorObjects and messages carry. The list only grows.
// One global instance (gArmors, "ArmorManager @ gArmors" for scripts), created empty at start-up
// before any script runs and deleted at shutdown. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/ArmorData.h"

namespace AngelScript
{
class asIScriptEngine;
}

class ArmorManager
{
public:
  // Registers ArmorData, ArmorObject, ArmorManager and gArmors. Once, at start-up, after the
  // inventory-object registration. The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // Stores a copy with the editor name lower-cased, then resets the script's record to the
  // defaults so it can be filled again, and releases the handle. A null handle is ignored.
  void AddArmor(ArmorData* armor);

  // Index of the first type whose editor name equals the name without regard to case; -1 and
  // "Could not find armor type: " in the log when there is none.
  int32_t GetArmorID(const std::string& name) const;

  // Null for an index at or beyond the count.
  const ArmorData* GetArmor(uint32_t index) const;
  uint32_t GetArmorCount() const { return static_cast<uint32_t>(mArmors.size()); }

private:
  std::vector<ArmorData> mArmors;
};

extern ArmorManager* gArmors;
