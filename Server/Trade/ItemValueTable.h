#pragma once
// What items are worth to vendors: the base price of every item type the content declares,
// gathered once at the end of start-up into one list per item kind. A vendor charges the full
// value (GetBuyValue) and pays half of it (GetSellValue). Ammunition is priced per type and
// sub-type: the type's base price times the sub-type's price multiplier. Items of a kind without
// prices (world objects), and indices beyond a kind's list (types added after the table was
// built, or ids a client made up), are worth 0.
//
// One global instance, gItemValues, made by the engine's start-up. Engine thread only.

#include "Shared/Content/ObjectID.h"
#include "Shared/Protocol/InteractMessages.h"

class ArmorManager;
class MaterialManager;
class WeaponManager;

class ItemValueTable
{
public:
  // Fills the lists from the content managers (a null manager adds nothing).
  void Build(const MaterialManager* materials, const WeaponManager* weapons, const ArmorManager* armors);

  double GetBuyValue(ObjectID id) const;
  double GetSellValue(ObjectID id) const;

  // The lists as the vendor window receives them.
  const InteractMessages::ItemValueLists& Lists() const { return mLists; }

private:
  float Lookup(ObjectID id) const;

  InteractMessages::ItemValueLists mLists;
};

extern ItemValueTable* gItemValues;
