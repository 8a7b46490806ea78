#pragma once
// The carried items as rows of a tree list, by kind and category, as every item window lists them,
// and the availability marks of a recipe tree. The fillers add to the tree being built (the owner
// commits it); item rows carry the entry's inventory id. Fixed categories sort first: "Weapon"
// ("!1"), "Ammo" ("!2"), "Armor" ("!3"), each with its weights in "kg" after its name. Entries
// whose type the content does not know are left out. Main thread.

#include "Shared/Content/ObjectID.h"

class Inventory;
class ObjectArray;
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
  static void FillWeaponTree(const Inventory& inventory, TreeList& tree);
  // "Armor>" + layer: name (condition %), " (E)" on what is worn.
  static void FillArmorTree(const Inventory& inventory, TreeList& tree);
  // "Ammo>" + type: name x count (weight), the type row with the type's totals.
  static void FillAmmoTree(const Inventory& inventory, TreeList& tree);
  // "Food": the usable items, name x count.
  static void FillFoodTree(const Inventory& inventory, TreeList& tree);
  // "Material>" and "Product>" + category, name x count; the money stack (when money names a
  // carried item) at the top as name x $amount when showMoney is set, otherwise left out.
  static void FillMaterialTree(const Inventory& inventory, TreeList& tree, bool showMoney, ObjectID money);
  // The stored world objects under their type's category, "Object>" before it when asked.
  static void FillObjectTree(const Inventory& inventory, TreeList& tree, bool withPrefix);
  // Another party's items (a container's, a trade offer): weapons and armour with their condition,
  // ammunition as name x count under its type (whose row shows the type's total), stacks with
  // " x " + amount after the name, world objects under "Object>" + category. Marked rows sort first
  // and show in brackets.
  static void FillTreeFromArray(const ObjectArray& array, TreeList& tree, bool marked);

  // The row's state and every row's below it: a recipe row (id = recipe index) by how much of it
  // can be made (over 0.999 in full, over 0.009 in part); a row with children takes the lowest
  // non-zero state among them.
  static void UpdateRecipeAvailability(const Inventory& inventory, TreeNode& row);
  // The marks of a shown recipe tree from its root, then the tree laid out again.
  static void RefreshSmelterTree(const Inventory& inventory, TreeList& tree);
};
