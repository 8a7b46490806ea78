#include "Client/Windows/InventoryTrees.h"

#include "Client/Gui/TreeList.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/Inventory.h"
#include "Client/Windows/InventoryText.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/TextHelpers.h"

namespace
{
TreeNode& AddItemRow(TreeNode& category, std::string text, uint32_t invID)
{
  TreeNode& row = category.mChildren.emplace_back();
  row.mText = std::move(text);
  row.mId = int(invID);
  return row;
}

// A fixed category with its sort key and suffix.
TreeNode& FixedCategory(TreeList& tree, const char* name, const char* sortKey, std::string suffix)
{
  TreeNode& category = tree.GetCategoryPath(name);
  category.mSortKey = sortKey;
  category.mSuffix = std::move(suffix);
  return category;
}

std::string Condition(float condition)
{
  return " (" + FloatToString(condition * 100.0f, 0) + "%)";
}

std::string Weight(float kilograms)
{
  return FloatToString(kilograms, 1) + "kg";
}

const char* kEquipped = " (E)";
} // namespace

void InventoryTrees::FillWeaponTree(const Inventory& inventory, TreeList& tree)
{
  if (gWeapons == nullptr)
    return;
  const WeaponData* selected = inventory.SelectedWeaponType();
  FixedCategory(tree, "Weapon", "!1",
                " (" + Weight(inventory.GetWeaponWeight()) + " +" + FloatToString(selected ? selected->mEncumbrence : 0.0f, 1) + ")");
  for (const WeaponObject& weapon : inventory.mWeapons)
    if (const WeaponData* type = gWeapons->GetWeapon(weapon.mTypeID.mID))
    {
      std::string text = type->mName + Condition(weapon.mCondition);
      if (weapon.mInvID == inventory.mSelectedWeapon)
        text += kEquipped;
      AddItemRow(tree.GetCategoryPath("Weapon>" + type->mType), std::move(text), weapon.mInvID);
    }
}

void InventoryTrees::FillArmorTree(const Inventory& inventory, TreeList& tree)
{
  if (gArmors == nullptr)
    return;
  FixedCategory(tree, "Armor", "!3",
                " (" + Weight(inventory.GetArmorWeight()) + " +" + FloatToString(inventory.GetArmorEncumbrance(), 1) +
                  ")");
  for (const ArmorObject& armor : inventory.mArmorPieces)
    if (const ArmorData* type = gArmors->GetArmor(armor.mTypeID.mID))
    {
      std::string text = type->mName + Condition(armor.mCondition);
      if (armor.mEquipped)
        text += kEquipped;
      AddItemRow(tree.GetCategoryPath(std::string("Armor>") + type->GetLayerName()), std::move(text), armor.mInvID);
    }
}

void InventoryTrees::FillAmmoTree(const Inventory& inventory, TreeList& tree)
{
  if (gWeapons == nullptr)
    return;
  FixedCategory(tree, "Ammo", "!2", " (" + Weight(inventory.GetAmmoWeight()) + ")").mCategoriesFirst = false;
  for (const AmmoObject& stack : inventory.mAmmoStacks)
  {
    const AmmoRef ammo = stack.GetAmmo();
    const AmmoData* type = ammo.mType >= 0 ? gWeapons->GetAmmo(uint32_t(ammo.mType)) : nullptr;
    if (type == nullptr)
      continue;
    uint32_t total = 0;
    for (const AmmoObject& other : inventory.mAmmoStacks)
      if (other.GetAmmo().mType == ammo.mType)
        total += other.mCount;
    TreeNode& category = tree.GetCategoryPath("Ammo>" + type->mName);
    category.mSuffix = " x " + ToString(total) + " (" + Weight(inventory.GetAmmoTypeWeight(ammo.mType)) + ")";
    AddItemRow(category,
               GetObjectName(stack.mTypeID) + " x " + ToString(stack.mCount) + " (" +
                 Weight(float(stack.mCount) * Inventory::GetRoundWeight(ammo)) + ")",
               stack.mInvID);
  }
}

void InventoryTrees::FillFoodTree(const Inventory& inventory, TreeList& tree)
{
  if (gMaterials == nullptr)
    return;
  for (const InventoryObject& item : inventory.mItems)
    if (item.mTypeID.mType == eUsableItem)
      if (const UsableItemData* type = gMaterials->GetUsableItem(item.mTypeID.mID))
        AddItemRow(tree.GetCategoryPath("Food"), type->mName + " x " + FloatToShortString(item.mCount), item.mInvID);
}

void InventoryTrees::FillMaterialTree(const Inventory& inventory, TreeList& tree, bool showMoney, ObjectID money)
{
  if (gMaterials == nullptr)
    return;
  for (const InventoryObject& item : inventory.mItems)
  {
    const std::string* name = nullptr;
    std::string path;
    if (item.mTypeID.mType == eMaterial)
      if (const MaterialData* material = gMaterials->GetMaterial(item.mTypeID.mID))
      {
        name = &material->mName;
        path = "Material>" + material->mCategory;
      }
    if (item.mTypeID.mType == eProduct)
      if (const ProductData* product = gMaterials->GetProduct(item.mTypeID.mID))
      {
        name = &product->mName;
        path = "Product>" + product->mCategory;
      }
    if (name == nullptr)
      continue;
    if (item.mTypeID == money)
    {
      if (showMoney)
        AddItemRow(tree.GetCategoryPath(""), *name + " x $" + FormatMoney(item.mCount), item.mInvID);
      continue;
    }
    AddItemRow(tree.GetCategoryPath(path), *name + " x " + FloatToShortString(item.mCount), item.mInvID);
  }
}

void InventoryTrees::FillObjectTree(const Inventory& inventory, TreeList& tree, bool withPrefix)
{
  if (gObjects == nullptr)
    return;
  for (const WorldObject& object : inventory.mWorldObjects)
    if (const ObjectData* type = gObjects->GetObjectData(object.mTypeID.mID))
      AddItemRow(tree.GetCategoryPath((withPrefix ? "Object>" : "") + type->mCategory), type->mName, object.mInvID);
}

void InventoryTrees::UpdateRecipeAvailability(const Inventory& inventory, TreeNode& row)
{
  if (row.mChildren.empty())
  {
    const RecipeData* recipe = row.mId >= 0 && !row.mCategory && gMaterials != nullptr
                                 ? gMaterials->GetRecipe(uint32_t(row.mId))
                                 : nullptr;
    const double craftable = recipe != nullptr ? double(inventory.ComputeCraftableAmount(*recipe)) : 0.0;
    row.mState = craftable > 0.999 ? eAvailable : craftable > 0.009 ? ePartlyAvailable : eUnavailable;
    return;
  }
  row.mState = eUnavailable;
  for (TreeNode& child : row.mChildren)
  {
    UpdateRecipeAvailability(inventory, child);
    if (child.mState != eUnavailable && (row.mState == eUnavailable || child.mState < row.mState))
      row.mState = child.mState;
  }
}

namespace
{
// The category path of an item of another party's array, with the row's text and suffix; an
// empty path leaves the item out.
struct ArrayRow
{
  std::string mPath;
  std::string mText;
  std::string mSuffix;
};

ArrayRow DescribeArrayItem(const UniversalObject& item)
{
  const ObjectID id = item.mTypeID;
  switch (id.mType)
  {
  case eMaterial:
  case eProduct:
  {
    const MaterialData* material = id.mType == eMaterial && gMaterials ? gMaterials->GetMaterial(id.mID) : nullptr;
    const ProductData* product = id.mType == eProduct && gMaterials ? gMaterials->GetProduct(id.mID) : nullptr;
    if (material == nullptr && product == nullptr)
      return {};
    const std::string suffix = " x " + FloatToShortString(item.GetAmountFloat());
    return material != nullptr ? ArrayRow{"Material>" + material->mCategory, material->mName, suffix}
                               : ArrayRow{"Product>" + product->mCategory, product->mName, suffix};
  }
  case eUsableItem:
    if (gMaterials == nullptr || gMaterials->GetUsableItem(id.mID) == nullptr)
      return {};
    return {"Food", GetObjectName(id), " x " + FloatToShortString(item.GetAmountFloat())};
  case eWeapon:
  {
    const WeaponData* type = gWeapons != nullptr ? gWeapons->GetWeapon(id.mID) : nullptr;
    const auto* weapon = dynamic_cast<const WeaponObject*>(&item);
    if (type == nullptr || weapon == nullptr)
      return {};
    return {"Weapon>" + type->mType, type->mName + Condition(weapon->mCondition), ""};
  }
  case eArmor:
  {
    const ArmorData* type = gArmors != nullptr ? gArmors->GetArmor(id.mID) : nullptr;
    const auto* armor = dynamic_cast<const ArmorObject*>(&item);
    if (type == nullptr || armor == nullptr)
      return {};
    return {std::string("Armor>") + type->GetLayerName(), type->mName + Condition(armor->mCondition), ""};
  }
  case eAmmo:
  {
    const auto* stack = dynamic_cast<const AmmoObject*>(&item);
    const AmmoRef ammo = stack != nullptr ? stack->GetAmmo() : AmmoRef();
    const AmmoData* type = ammo.mType >= 0 && gWeapons != nullptr ? gWeapons->GetAmmo(uint32_t(ammo.mType)) : nullptr;
    if (type == nullptr)
      return {};
    return {"Ammo>" + type->mName, GetObjectName(id) + " x " + ToString(stack->mCount), ""};
  }
  case eWorldObject:
  {
    const ObjectData* type = gObjects != nullptr ? gObjects->GetObjectData(id.mID) : nullptr;
    if (type == nullptr)
      return {};
    return {"Object>" + type->mCategory, type->mName, ""};
  }
  default:
    return {};
  }
}
} // namespace

void InventoryTrees::FillTreeFromArray(const ObjectArray& array, TreeList& tree, bool marked)
{
  FixedCategory(tree, "Weapon", "!1", "");
  FixedCategory(tree, "Ammo", "!2", "").mCategoriesFirst = false;
  FixedCategory(tree, "Armor", "!3", "");
  for (uint32_t index = 0; index < array.GetObjectCount(); ++index)
  {
    const UniversalObject& item = *array.GetObjectAt(index);
    ArrayRow described = DescribeArrayItem(item);
    if (described.mPath.empty())
      continue;
    TreeNode& category = tree.GetCategoryPath(described.mPath);
    if (const auto* stack = dynamic_cast<const AmmoObject*>(&item))
      category.mSuffix = " x " + ToString(array.GetAmmoCount(stack->GetAmmo().mType));
    TreeNode& row = AddItemRow(category, marked ? "[" + described.mText + "]" : described.mText, item.mInvID);
    row.mSuffix = std::move(described.mSuffix);
    if (marked)
      row.mSortKey = "!" + described.mText;
  }
}

void InventoryTrees::RefreshSmelterTree(const Inventory& inventory, TreeList& tree)
{
  UpdateRecipeAvailability(inventory, tree.ShownRoot());
  tree.Refresh();
}
