#pragma once
// The carried items as rows of a tree list, by kind and category, as every item window lists them,
// and the availability marks of a recipe tree. The fillers add to the tree being built (the owner
// commits it); item rows carry the entry's inventory id. Fixed categories sort first: "Weapon"
// ("!1"), "Ammo" ("!2"), "Armor" ("!3"), each with its weights in "kg" after its name. Entries
// whose type the content does not know are left out. Given a price table, item rows carry a
// price column, "$" and the unit price (the player's own items at half, what a vendor pays; the
// money stack never). Main thread.

#include "Shared/Content/ObjectID.h"

class Inventory;
class ObjectArray;
class PriceTable;
class TreeList;
struct TreeNode;

class InventoryTrees
{
public:
  // Row states of a recipe tree: what can be made in full, in part, or not at all.
  enum Availability
  {
    eUnavailable = 0,
    eAvailable = 1,
    ePartlyAvailable = 2,
  };

  // "Weapon>" + type: name (condition %), " (E)" on the selected weapon.
  static void FillWeaponTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices = nullptr);
  // "Armor>" + layer: name (condition %), " (E)" on what is worn.
  static void FillArmorTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices = nullptr);
  // "Ammo>" + type: name x count (weight), the type row with the type's totals.
  static void FillAmmoTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices = nullptr);
  // "Food": the usable items, name x count.
  static void FillFoodTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices = nullptr);
  // "Material>" and "Product>" + category, name x count; the money stack (when money names a
  // carried item) at the top as name x $amount when showMoney is set, otherwise left out.
  static void FillMaterialTree(const Inventory& inventory, TreeList& tree, bool showMoney, ObjectID money,
                               const PriceTable* prices = nullptr);
  // The stored world objects under their type's category, "Object>" before it when asked.
  static void FillObjectTree(const Inventory& inventory, TreeList& tree, bool withPrefix,
                             const PriceTable* prices = nullptr);
  // How an array's rows read: the exchange windows' with the condition of weapons and armor and
  // short amounts, the container window's with bare names and amounts of three decimals.
  enum ArrayRows
  {
    eExchangeRows,
    eContainerRows,
  };
  // Another party's items (a vendor's stock, an offer, a container): weapons and armor as name
  // (condition %, exchange rows only) without " (E)", ammunition as name x count under its type
  // (whose suffix is the array's count of that type), materials, products and usable items as
  // their name with " x " and the amount after it, world objects under "Object>". Prices at full
  // or half; marked rows sort first and show in brackets.
  static void FillTreeFromArray(const ObjectArray& objects, TreeList& tree, const PriceTable* prices, bool halfPrice,
                                bool marked, ArrayRows rows = eExchangeRows);

  // The row's state and every row's below it: a recipe row (id = recipe index) by how much of it
  // can be made (over 0.999 in full, over 0.009 in part); a row with children takes the lowest
  // non-zero state among them.
  static void UpdateRecipeAvailability(const Inventory& inventory, TreeNode& row);
  // The marks of a shown recipe tree from its root, then the tree laid out again.
  static void RefreshSmelterTree(const Inventory& inventory, TreeList& tree);
};
