/*
 * Turns item types, carried entries and recipes into lines for text boxes and linked recipe text.
 * Item descriptions are dispatched on the type's kind and fetched from the content manager for it;
 * a missing manager or record adds no lines, which callers read as "nothing to show". Recipe text
 * is written from top to bottom by a small writer that holds the target text and link callbacks,
 * comparing each ingredient with what the inventory holds. Nothing is cached, so the text has to
 * be written again after the inventory changes.
 */
#include "Client/Windows/InventoryText.h"

#include "Client/Gui/TextBox.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/Inventory.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Takes the place of the plain ":" in a line that is short; the part after the colon is colour
// markup for the text that follows.
constexpr const char* kShortColon = ":%ff3333ff";

const WeaponData* Weapon(uint32_t index)
{
  return gWeapons != nullptr ? gWeapons->GetWeapon(index) : nullptr;
}

const ArmorData* Armor(uint32_t index)
{
  return gArmors != nullptr ? gArmors->GetArmor(index) : nullptr;
}

// Weapons, armour pieces and world objects are separate entries without a count, so the number
// held is the number of entries of that type.
template <class List>
uint32_t CountOfType(const List& list, int32_t type)
{
  return uint32_t(std::count_if(list.begin(), list.end(),
                                [type](const auto& entry) { return int32_t(entry.mTypeID.mID) == type; }));
}

uint32_t HeldRounds(const Inventory& inventory, AmmoRef ammo)
{
  // A negative index means that no such stack is carried, which counts as 0 rounds.
  int32_t index = inventory.FindAmmoIndex(ammo);
  return index < 0 ? 0u : inventory.mAmmoStacks[size_t(index)].mCount;
}

// Whole numbers for the text, however large or odd the float.
std::string Whole(float value)
{
  return FloatToString(std::isfinite(value) ? std::floor(value) : 0.0f, 0);
}

// Seconds as the duration text takes them: not finite or negative counts as 0, beyond its range
// as its end.
unsigned WholeSeconds(float seconds)
{
  // Written as a negated comparison so that NaN, for which every ordering comparison is false,
  // also ends here.
  if (!(seconds > 0.0f))
    return 0u;
  // The limit is the largest 32-bit unsigned value and is applied as a double, since a float would
  // round it up to 4294967296. Infinity becomes the limit too, which keeps the conversion in
  // range.
  return unsigned(std::min(double(seconds), 4294967295.0));
}

// World-object types are named by the client's object manager.
std::string ItemName(ObjectID id)
{
  if (id.mType == eWorldObject)
  {
    const ObjectData* object = gObjects != nullptr ? gObjects->GetObjectData(id.mID) : nullptr;
    return object != nullptr ? object->mName : "Invalid Object";
  }
  return GetObjectName(id);
}

// Appends to a text it only refers to, so the text must outlive the writer. Each ingredient gets
// the same two link callbacks.
class RecipeWriter
{
public:
  RecipeWriter(ItemLinkText& text, ItemLinkText::LinkCallback click, ItemLinkText::LinkCallback hover)
      : mText(text)
      , mClick(click)
      , mHover(hover)
  {
  }

  void Plain(const std::string& text) { mText.AddPlainText(text); }

  // The linked name, then ":" (red when short) + needed + "(" + held + ")".
  void Line(ObjectID id, const std::string& needed, const std::string& held, bool shortOf)
  {
    mText.AddText(ItemName(id), mClick, mHover, id, true);
    // Needed comes before held: needing 5 with 2 carried gives ":5(2)", with the red colon when
    // the line is marked short.
    Plain((shortOf ? kShortColon : ":") + needed + "(" + held + ")\n");
  }

  void Counted(ObjectID id, uint32_t count, uint32_t held, bool markShort)
  {
    // Holding exactly the needed count is enough; only fewer marks the line, and only if the
    // caller asks for marks.
    Line(id, ToString(count), ToString(held), markShort && held < count);
  }

  // The ingredients counted in whole pieces, each with what is carried; inputs mark short
  // ammunition and weapons (never armour or world objects).
  void Counted(const Inventory& inventory, const std::vector<RecipeBullet>& bullets,
               const std::vector<RecipeItem>& weapons, const std::vector<RecipeItem>& armor,
               const std::vector<RecipeItem>& objects, bool inputs)
  {
    for (const RecipeBullet& bullet : bullets)
    {
      AmmoRef ammo(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID));
      // The packed ammunition reference serves as the id, so the link names both the round's type
      // and its subtype.
      Counted(ObjectID(eAmmo, ammo.Packed()), bullet.mCount, HeldRounds(inventory, ammo), inputs);
    }
    for (const RecipeItem& weapon : weapons)
      Counted(ObjectID(eWeapon, uint32_t(weapon.mTypeIndex)), weapon.mCount,
              CountOfType(inventory.mWeapons, weapon.mTypeIndex), inputs);
    for (const RecipeItem& piece : armor)
      Counted(ObjectID(eArmor, uint32_t(piece.mTypeIndex)), piece.mCount,
              CountOfType(inventory.mArmorPieces, piece.mTypeIndex), false);
    for (const RecipeItem& object : objects)
      Counted(ObjectID(eWorldObject, uint32_t(object.mTypeIndex)), object.mCount,
              CountOfType(inventory.mWorldObjects, object.mTypeIndex), false);
  }

private:
  ItemLinkText& mText;
  ItemLinkText::LinkCallback mClick;
  ItemLinkText::LinkCallback mHover;
};
} // namespace

// The form is chosen from the unrounded value, so 999.5 still gives "999.50". Negative amounts are
// also below 1000 and keep their two decimals whatever their size.
std::string FormatMoney(float value)
{
  // Whole amounts round half up (1234.5 -> "1235"), not to the even neighbour.
  return value < 1000.0f ? FloatToString(value, 2) : FloatToString(std::floor(value + 0.5f), 0);
}

// Appends to the caller's lines without clearing them, so a caller that tests for an empty result
// must pass an empty vector.
void DescribeItemType(ObjectID id, std::vector<std::string>& lines)
{
  switch (id.mType)
  {
  case eMaterial:
    if (const MaterialData* material = gMaterials ? gMaterials->GetMaterial(id.mID) : nullptr)
      material->GetTooltip(lines);
    break;
  case eProduct:
    if (const ProductData* product = gMaterials ? gMaterials->GetProduct(id.mID) : nullptr)
      product->GetTooltip(lines);
    break;
  case eUsableItem:
    if (const UsableItemData* item = gMaterials ? gMaterials->GetUsableItem(id.mID) : nullptr)
      item->GetTooltip(lines);
    break;
  case eWeapon:
    if (const WeaponData* weapon = Weapon(id.mID))
      weapon->GetTooltip(lines);
    break;
  case eArmor:
    if (const ArmorData* armor = Armor(id.mID))
      armor->GetTooltip(lines);
    break;
  case eAmmo:
    if (gWeapons != nullptr)
      gWeapons->GetAmmoTooltip(lines, AmmoRef::FromPacked(id.mID), 0);
    break;
  case eWorldObject:
    if (const ObjectData* object = gObjects ? gObjects->GetObjectData(id.mID) : nullptr)
      object->GetTooltip(lines, std::nullopt);
    break;
  default:
    break;
  }
}

void GetObjectDescription(const UniversalObject& entry, std::vector<std::string>& lines)
{
  switch (entry.mTypeID.mType)
  {
  case eWeapon:
    if (const WeaponData* weapon = Weapon(entry.mTypeID.mID))
      weapon->GetTooltip(lines, static_cast<const WeaponObject*>(&entry));
    // The casts in this switch are unchecked: they rely on an entry's type id agreeing with its
    // actual class, so a weapon id must belong to a WeaponObject.
    break;
  case eArmor:
    if (const ArmorData* armor = Armor(entry.mTypeID.mID))
      armor->GetTooltip(lines, static_cast<const ArmorObject*>(&entry));
    break;
  case eAmmo:
    if (gWeapons != nullptr)
      gWeapons->GetAmmoTooltip(lines, AmmoRef::FromPacked(entry.mTypeID.mID),
                               static_cast<const AmmoObject&>(entry).mCount);
    break;
  default:
    // The remaining kinds have no state of their own to show here, so the description of the type
    // is enough.
    DescribeItemType(entry.mTypeID, lines);
    break;
  }
}

void EmptyTextBox(TextBox& box)
{
  box.Clear();
  box.Refresh();
}

void ShowObjectDescription(ObjectID id, TextBox& title, TextBox& body)
{
  std::vector<std::string> lines;
  DescribeItemType(id, lines);
  if (lines.empty())
    return;
  title.Clear();
  body.Clear();
  title.AddLines({lines.front()});
  // A description of one line leaves an empty range here, which adds nothing to the body.
  body.AddLines(std::vector<std::string>(lines.begin() + 1, lines.end()));
}

void WriteRecipeText(const Inventory& inventory, const RecipeData& recipe, ItemLinkText& text,
                     ItemLinkText::LinkCallback click, ItemLinkText::LinkCallback hover, float speed)
{
  text.Clear();
  RecipeWriter writer(text, click, hover);
  const float craftable = inventory.ComputeCraftableAmount(recipe);
  // Recipes made only in whole pieces round down, so enough for 2.7 shows "2"; others show up to
  // two decimals.
  writer.Plain("Can make: " + (recipe.mIsIntegralRecipe ? Whole(craftable) : FloatToTrimmedString(craftable, 2)) +
               "\n");
  // With a time of 90 and a speed of 2 this shows 45 seconds. A speed of 0 gives infinity or NaN,
  // which WholeSeconds turns into its limit or 0.
  writer.Plain("Time: " + FormatDuration(WholeSeconds(recipe.mTime / speed)) + "\n");
  if (recipe.mSize != 1.0f)
    writer.Plain("Size: " + ToString(recipe.mSize) + "\n");
  if (!recipe.mRequiredObjects.empty())
  {
    writer.Plain("Requires: \n");
    for (const InventoryObject& required : recipe.mRequiredObjects)
    {
      float held = inventory.GetItemAmount(required.mTypeID);
      // The small factor forgives float error: with 1 required, holding 0.999995 gives about
      // 1.000005 and is not marked short. The inputs further down are compared without this
      // allowance.
      writer.Line(required.mTypeID, FloatToTrimmedString(required.mCount, 2), FloatToTrimmedString(held, 2),
                  held * 1.00001f < required.mCount);
    }
  }
  writer.Plain("Input: \n");
  if (recipe.mHeat > 0.0f)
    writer.Plain("Heat: " + FloatToString(recipe.mHeat, 2) + "\n");
  if (recipe.mHeatQuality > 0.0f)
    writer.Plain("Heat quality: " + FloatToString(recipe.mHeatQuality, 0) + "\n");
  if (recipe.mPower > 0.0f)
    writer.Plain("Power: " + FloatToString(recipe.mPower, 2) + "\n");
  for (const InventoryObject& input : recipe.mInputObjects)
  {
    float held = inventory.GetItemAmount(input.mTypeID);
    // The needed amount keeps up to five decimals because inputs can be small fractions, while two
    // are enough for the amount held.
    writer.Line(input.mTypeID, FloatToTrimmedString(input.mCount, 5), FloatToTrimmedString(held, 2),
                held < input.mCount);
  }
  writer.Counted(inventory, recipe.mInputBullets, recipe.mInputWeapons, recipe.mInputArmor,
                 recipe.mInputWorldObjects, true);
  writer.Plain("\n");
  writer.Plain("Output: \n");
  // Outputs show what is already carried for information only, so they are never marked short.
  for (const InventoryObject& output : recipe.mOutputObjects)
    writer.Line(output.mTypeID, FloatToTrimmedString(output.mCount, 5),
                FloatToTrimmedString(inventory.GetItemAmount(output.mTypeID), 2), false);
  writer.Counted(inventory, recipe.mOutputBullets, recipe.mOutputWeapons, recipe.mOutputArmor,
                 recipe.mOutputWorldObjects, false);
  if (!recipe.mDescription.empty())
  {
    writer.Plain("\n");
    writer.Plain(recipe.mDescription);
  }
}

void PlaceTextBox(TextBox& box, Font* font, GuiVector position, GuiVector size)
{
  if (font != nullptr)
    box.mText.mFont = font;
  box.mPosition = position;
  box.mSize = size;
  // The bar takes the last kBarRoom units of the box's width: a box at 984 that is 500 wide has
  // its bar end at 1484.
  box.mScrollBar.mPosition = {position.mX + size.mX - TextBox::kBarRoom, position.mY};
  box.mScrollBar.mSize = {TextBox::kBarRoom, size.mY};
}
