#pragma once
// The items an item callback hears about, as scripts see them ("InventoryObjectRefArray"): a
// view of a list the firing code owns, valid only during the callback. An index at or beyond
// the size raises the script exception "Out of range". Engine thread only.

#include "Shared/Content/UniversalObject.h"

#include <cstdint>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

class InventoryObjectRefArray
{
public:
  explicit InventoryObjectRefArray(std::vector<InventoryObject>& items) : mItems(items) {}

  // The type with "InventoryObject &opIndex(uint)", its const form, "uint Size()", "bool Empty()".
  // RegisterType declares it (before the function types that name it), RegisterMembers the rest.
  static int RegisterType(AngelScript::asIScriptEngine* engine);
  static int RegisterMembers(AngelScript::asIScriptEngine* engine);

  InventoryObject* At(uint32_t index);
  uint32_t Size() const { return static_cast<uint32_t>(mItems.size()); }
  bool Empty() const { return mItems.empty(); }

private:
  std::vector<InventoryObject>& mItems;
};
