#pragma once
// What the two exchange windows (a vendor's, a trade between players) share: the selected item's
// heading and description boxes, the mover that sends items between the lists, and the placing
// of their item trees. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TreeList.h"
#include "Client/Windows/ItemMover.h"

#include <cstdint>

class Inventory;
class ObjectArray;
class UniversalObject;

class ExchangeWindow : public GuiBase
{
public:
  ExchangeWindow();
  ~ExchangeWindow() override;

  // The heading box at position (GUI font) and the text box one GUI-font line below it (info
  // font), that much shorter than textHeight.
  void PlaceItemBoxes(GuiVector position, GuiVector headingSize, float textWidth, float textHeight);
  // A tree with its scroll bar at barX, the exchange windows' indentation and, when above 0, the
  // column where the price follows.
  static void PlaceTree(TreeList& tree, GuiVector position, GuiVector size, float barX, float priceColumn);
  // Both boxes emptied, then the entry's description (the first line as the heading); an absent
  // entry only empties them.
  void ShowEntry(const UniversalObject* entry);
  // The panel hides: the prompt closes, the window gives up the focus and leaves the glass.
  void LeaveGlass();

  static UniversalObject* FindInArray(const ObjectArray& objects, uint32_t invID);
  static Inventory* PlayerInventory();
  // A row that stands for one item (no children, an id), or null.
  static TreeNode* ItemRow(TreeNode* row);

  TextBox mHeading;
  TextBox mText;
  ItemMover mMover;
};
