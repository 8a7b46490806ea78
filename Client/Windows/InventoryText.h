#pragma once
// The texts the item windows show of items and recipes: money amounts, the description of an item
// type or of a carried entry, and a recipe's text with every ingredient linked to its help page.
// Names and records come from the content managers (gMaterials, gWeapons, gArmors, gObjects); an
// unknown type describes as nothing. Main thread.

#include "Client/Gui/LinkedText.h"
#include "Shared/Content/ObjectID.h"

#include <string>
#include <vector>

class Font;
class Inventory;
class RecipeData;
class TextBox;
class UniversalObject;

using ItemLinkText = LinkedText<ObjectID>;

// Two decimals below 1000, none from 1000 on (12.5 -> "12.50", 1234.5 -> "1235").
std::string FormatMoney(float value);
// The lines describing an item type, title first: weapons and armour without a condition,
// ammunition with a count of 0. None for an unknown type.
void DescribeItemType(ObjectID id, std::vector<std::string>& lines);
// The lines describing a carried entry: a weapon's or armour piece's condition and load, a
// stack's count.
void GetObjectDescription(const UniversalObject& entry, std::vector<std::string>& lines);
// Places the box and its scroll bar (inside its right edge), with that font unless null.
void PlaceTextBox(TextBox& box, Font* font, GuiVector position, GuiVector size);
// Removes the box's lines and hides its scroll bar.
void EmptyTextBox(TextBox& box);
// The type's description: its title wrapped into the title box, the rest into the body box.
// Both boxes stay as they were when the type describes as nothing.
void ShowObjectDescription(ObjectID id, TextBox& title, TextBox& body);
// Empties the text and writes what the recipe makes from what and how much of each is carried;
// a red colon marks what is short. Ingredient names are links with the two callbacks; speed
// divides the recipe's time.
void WriteRecipeText(const Inventory& inventory, const RecipeData& recipe, ItemLinkText& text,
                     ItemLinkText::LinkCallback click, ItemLinkText::LinkCallback hover, float speed);
