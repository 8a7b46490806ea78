/*
 * Fills item trees from the local inventory or from an object array, and marks recipe rows by how
 * much can be made. The fill functions share one pattern: look up the content record, skip entries
 * without one, find the category by its ">" path and add a row carrying the inventory id, with a
 * price column if a table is given. They only add to the tree, leaving the caller to commit it.
 * The recipe functions instead work on rows already shown and set their state from the leaves
 * upwards.
 */
#include "Client/Windows/InventoryTrees.h"

#include "Client/Gui/TreeList.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/Inventory.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/PriceTable.h"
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
// Where a row's price comes from: none, or the table at full or half price.
struct PriceColumn
{
  const PriceTable* mPrices = nullptr;
  // A price column built from the table alone therefore uses half price, as the inventory trees
  // here do; only FillTreeFromArray passes its own choice.
  bool mHalf = true;
};

TreeNode& AddItemRow(TreeNode& category, std::string text, uint32_t invID, ObjectID type = {},
                     PriceColumn price = {})
{
  TreeNode& row = category.mChildren.emplace_back();
  row.mText = std::move(text);
  // Stored as an int and cast back to uint32_t by whoever looks up the entry, so the id survives
  // the round trip.
  row.mId = int(invID);
  // Without a table the row gets no price column at all, rather than an empty or zero price.
  if (price.mPrices != nullptr)
    row.mColumns = {"$" + FormatMoney(price.mPrices->GetPrice(type, price.mHalf))};
  return row;
}

// A fixed category with its sort key and suffix.
TreeNode& FixedCategory(TreeList& tree, const char* name, const char* sortKey, std::string suffix)
{
  TreeNode& category = tree.GetCategoryPath(name);
  // The keys begin with "!", which precedes letters and digits in ASCII, and their digit orders
  // the fixed categories among themselves: Weapon, Ammo, Armor.
  category.mSortKey = sortKey;
  category.mSuffix = std::move(suffix);
  return category;
}

// The condition is a fraction, so 0.75 becomes " (75%)".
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

void InventoryTrees::FillWeaponTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices)
{
  if (gWeapons == nullptr)
    return;
  // The figure after "+" in the heading is the selected weapon's own encumbrance, or 0.0 when
  // there is no selected weapon type.
  const WeaponData* selected = inventory.SelectedWeaponType();
  FixedCategory(tree, "Weapon", "!1",
                " (" + Weight(inventory.GetWeaponWeight()) + " +" + FloatToString(selected ? selected->mEncumbrence : 0.0f, 1) + ")");
  for (const WeaponObject& weapon : inventory.mWeapons)
    if (const WeaponData* type = gWeapons->GetWeapon(weapon.mTypeID.mID))
    {
      std::string text = type->mName + Condition(weapon.mCondition);
      // Compared by inventory id, not by type, so of two identical weapons only the one in hand is
      // marked.
      if (weapon.mInvID == inventory.mSelectedWeapon)
        text += kEquipped;
      AddItemRow(tree.GetCategoryPath("Weapon>" + type->mType), std::move(text), weapon.mInvID, weapon.mTypeID,
                 {prices});
    }
}

void InventoryTrees::FillArmorTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices)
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
      // Each armour piece carries its own equipped flag, so several can be marked at once, unlike
      // weapons.
      if (armor.mEquipped)
        text += kEquipped;
      AddItemRow(tree.GetCategoryPath(std::string("Armor>") + type->GetLayerName()), std::move(text), armor.mInvID,
                 armor.mTypeID, {prices});
    }
}

void InventoryTrees::FillAmmoTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices)
{
  if (gWeapons == nullptr)
    return;
  FixedCategory(tree, "Ammo", "!2", " (" + Weight(inventory.GetAmmoWeight()) + ")").mCategoriesFirst = false;
  for (const AmmoObject& stack : inventory.mAmmoStacks)
  {
    const AmmoRef ammo = stack.GetAmmo();
    // The sign is tested before the cast, because a negative type would turn into a huge index.
    const AmmoData* type = ammo.mType >= 0 ? gWeapons->GetAmmo(uint32_t(ammo.mType)) : nullptr;
    if (type == nullptr)
      continue;
    // The total covers every stack of the same type whatever its subtype: stacks of 30 and 20 give
    // the category " x 50". It is worked out again for each stack, and stacks of one type write
    // the same suffix.
    uint32_t total = 0;
    for (const AmmoObject& other : inventory.mAmmoStacks)
      if (other.GetAmmo().mType == ammo.mType)
        total += other.mCount;
    TreeNode& category = tree.GetCategoryPath("Ammo>" + type->mName);
    category.mSuffix = " x " + ToString(total) + " (" + Weight(inventory.GetAmmoTypeWeight(ammo.mType)) + ")";
    AddItemRow(category,
               GetObjectName(stack.mTypeID) + " x " + ToString(stack.mCount) + " (" +
                 Weight(float(stack.mCount) * Inventory::GetRoundWeight(ammo)) + ")",
               stack.mInvID, stack.mTypeID, {prices});
  }
}

void InventoryTrees::FillFoodTree(const Inventory& inventory, TreeList& tree, const PriceTable* prices)
{
  if (gMaterials == nullptr)
    return;
  // Usable items share a single "Food" category that is only requested when a known item is found.
  for (const InventoryObject& item : inventory.mItems)
    if (item.mTypeID.mType == eUsableItem)
      if (const UsableItemData* type = gMaterials->GetUsableItem(item.mTypeID.mID))
        AddItemRow(tree.GetCategoryPath("Food"), type->mName + " x " + FloatToShortString(item.mCount), item.mInvID,
                   item.mTypeID, {prices});
}

void InventoryTrees::FillMaterialTree(const Inventory& inventory, TreeList& tree, bool showMoney, ObjectID money,
                                      const PriceTable* prices)
{
  if (gMaterials == nullptr)
    return;
  for (const InventoryObject& item : inventory.mItems)
  {
    // Stays null for other kinds and for ids the content does not know; both are skipped below.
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
    // Money is handled before the general row: it goes under the empty path with its amount in
    // dollars and no price column, or is left out when showMoney is false. It never appears in its
    // material or product category.
    if (item.mTypeID == money)
    {
      if (showMoney)
        AddItemRow(tree.GetCategoryPath(""), *name + " x $" + FormatMoney(item.mCount), item.mInvID);
      continue;
    }
    AddItemRow(tree.GetCategoryPath(path), *name + " x " + FloatToShortString(item.mCount), item.mInvID, item.mTypeID,
               {prices});
  }
}

void InventoryTrees::FillObjectTree(const Inventory& inventory, TreeList& tree, bool withPrefix,
                                    const PriceTable* prices)
{
  if (gObjects == nullptr)
    return;
  // Each stored object gets a row of its own, since objects are not stacked. Without the prefix
  // the object's own category starts the path.
  for (const WorldObject& object : inventory.mWorldObjects)
    if (const ObjectData* type = gObjects->GetObjectData(object.mTypeID.mID))
      AddItemRow(tree.GetCategoryPath((withPrefix ? "Object>" : "") + type->mCategory), type->mName, object.mInvID,
                 object.mTypeID, {prices});
}

// Works depth first: a leaf is judged by its recipe, and a parent takes the best state found among
// its children. An empty category or a negative id has no recipe and counts as unavailable.
void InventoryTrees::UpdateRecipeAvailability(const Inventory& inventory, TreeNode& row)
{
  if (row.mChildren.empty())
  {
    const RecipeData* recipe = row.mId >= 0 && !row.mCategory && gMaterials != nullptr
                                 ? gMaterials->GetRecipe(uint32_t(row.mId))
                                 : nullptr;
    const double craftable = recipe != nullptr ? double(inventory.ComputeCraftableAmount(*recipe)) : 0.0;
    // The limits sit just under 1 and 0.01 to absorb rounding: 0.9995 counts as available, 0.5 as
    // partly available and 0.005 as unavailable.
    row.mState = craftable > 0.999 ? eAvailable : craftable > 0.009 ? ePartlyAvailable : eUnavailable;
    return;
  }
  row.mState = eUnavailable;
  for (TreeNode& child : row.mChildren)
  {
    UpdateRecipeAvailability(inventory, child);
    // A lower state value counts as better, so eAvailable has to stay below ePartlyAvailable in
    // the enum. eUnavailable is tested by name, so its own position does not matter. One available
    // child is enough to make the whole branch available.
    if (child.mState != eUnavailable && (row.mState == eUnavailable || child.mState < row.mState))
      row.mState = child.mState;
  }
}

namespace
{
// The category path of another party's entry; empty for a type the content does not know.
std::string ArrayEntryPath(const UniversalObject& entry)
{
  // The paths match those of the inventory fill functions, so the same item falls under the same
  // heading in both kinds of tree. World objects always get the "Object>" prefix here.
  const ObjectID id = entry.mTypeID;
  switch (id.mType)
  {
  case eWeapon:
    if (const WeaponData* type = gWeapons != nullptr ? gWeapons->GetWeapon(id.mID) : nullptr)
      return "Weapon>" + type->mType;
    break;
  case eArmor:
    if (const ArmorData* type = gArmors != nullptr ? gArmors->GetArmor(id.mID) : nullptr)
      return std::string("Armor>") + type->GetLayerName();
    break;
  case eAmmo:
  {
    const AmmoRef ammo = AmmoRef::FromPacked(id.mID);
    const AmmoData* type = gWeapons != nullptr && ammo.mType >= 0 ? gWeapons->GetAmmo(uint32_t(ammo.mType)) : nullptr;
    if (type != nullptr)
      return "Ammo>" + type->mName;
    break;
  }
  case eMaterial:
    if (const MaterialData* type = gMaterials != nullptr ? gMaterials->GetMaterial(id.mID) : nullptr)
      return "Material>" + type->mCategory;
    break;
  case eProduct:
    if (const ProductData* type = gMaterials != nullptr ? gMaterials->GetProduct(id.mID) : nullptr)
      return "Product>" + type->mCategory;
    break;
  case eUsableItem:
    if (gMaterials != nullptr && gMaterials->GetUsableItem(id.mID) != nullptr)
      return "Food";
    break;
  case eWorldObject:
    if (const ObjectData* type = gObjects != nullptr ? gObjects->GetObjectData(id.mID) : nullptr)
      return "Object>" + type->mCategory;
    break;
  default:
    break;
  }
  // The empty path tells FillTreeFromArray to leave the entry out.
  return {};
}

// Tests the entry's actual class instead of its type id; an entry that is neither weapon nor
// armour yields 0.
float EntryCondition(const UniversalObject& entry)
{
  if (const auto* weapon = dynamic_cast<const WeaponObject*>(&entry))
    return weapon->mCondition;
  if (const auto* armor = dynamic_cast<const ArmorObject*>(&entry))
    return armor->mCondition;
  return 0.0f;
}
} // namespace

void InventoryTrees::FillTreeFromArray(const ObjectArray& objects, TreeList& tree, const PriceTable* prices,
                                       bool halfPrice, bool marked, ArrayRows rows)
{
  // The headings are set up before the loop so that their sort keys are in place whatever the
  // array holds; their suffixes stay empty because no weights are shown here.
  FixedCategory(tree, "Weapon", "!1", "");
  FixedCategory(tree, "Ammo", "!2", "").mCategoriesFirst = false;
  FixedCategory(tree, "Armor", "!3", "");
  for (uint32_t i = 0; i < objects.GetObjectCount(); ++i)
  {
    const UniversalObject* entry = objects.GetObjectAt(i);
    const std::string path = entry != nullptr ? ArrayEntryPath(*entry) : std::string();
    if (path.empty())
      continue;
    const ObjectType kind = entry->mTypeID.mType;
    std::string text = GetObjectName(entry->mTypeID);
    std::string suffix;
    TreeNode& category = tree.GetCategoryPath(path);
    // Only exchange rows show a condition. In other row styles weapons and armour fall through to
    // the last test, which excludes them, and show just their name.
    if ((kind == eWeapon || kind == eArmor) && rows == eExchangeRows)
      text += Condition(EntryCondition(*entry));
    else if (kind == eAmmo)
    {
      text += " x " + ToString(entry->GetAmountInt());
      // The row shows its own stack, while the category shows the array's count for the whole
      // ammunition type.
      category.mSuffix = " x " + ToString(objects.GetAmmoCount(AmmoRef::FromPacked(entry->mTypeID.mID).mType));
    }
    else if (kind != eWorldObject && kind != eWeapon && kind != eArmor)
      suffix = " x " + (rows == eContainerRows ? FloatToString(entry->GetAmountFloat(), 3)
                                               : FloatToShortString(entry->GetAmountFloat()));
    TreeNode& row = AddItemRow(category, std::move(text), entry->mInvID, entry->mTypeID, {prices, halfPrice});
    row.mSuffix = std::move(suffix);
    if (marked)
    {
      // The key is taken before the brackets are added: "Rifle" sorts as "!Rifle" and reads
      // "[Rifle]". The amount in mSuffix stays outside the brackets.
      row.mSortKey = "!" + row.mText;
      row.mText = "[" + row.mText + "]";
    }
  }
}

void InventoryTrees::RefreshSmelterTree(const Inventory& inventory, TreeList& tree)
{
  // The states are set on the rows already on display, so a refresh is enough and no commit is
  // needed.
  UpdateRecipeAvailability(inventory, tree.ShownRoot());
  tree.Refresh();
}
