#pragma once
// The window of a placed container (panel 8): the player's inventory on the left, the container's
// contents on the right, the selected item described below them. Activating an item asks the
// server to move it across (8/5/0): whole pieces at once, stacks by the amount prompt, or at once
// with Ctrl (up to 10, with Shift too up to 100) or Shift (all of it). The server sends the
// contents (12/7), which the connection keeps in the window state. A transparent or non-physical
// container closes its window once emptied. Main thread.

#include "Client/Gui/AmountSelectMenu.h"
#include "Client/Gui/Border.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TreeList.h"
#include "Client/Windows/InteractWindow.h"

#include <cstdint>

class UniversalObject;

class ContainerMenu : public InteractWindow
{
public:
  static constexpr int kPanelId = 8;
  // The shift key's code in the input manager's key table.
  static constexpr int kShiftKey = 16;

  ContainerMenu(Interact& owner, InputManager& input);
  ~ContainerMenu() override;

  // New contents arrived (the window state holds them).
  void OnContentsChanged();
  void OnSelect(TreeList& tree, TreeNode* row);
  void OnActivate(TreeList& tree, TreeNode* row);
  void OnPromptOk(AmountSelectMenu& prompt);
  void OnPromptClose(AmountSelectMenu& prompt);
  void Update(double dt) override;
  void Render() override;

  // What Ctrl and Shift move at once of a stack holding amount; negative: ask.
  static float QuickAmount(float amount, bool control, bool shift);

  bool ContentsReceived() const { return mContentsReceived; }
  int32_t ContainerType() const { return mContainerType; }
  const std::string& EncumbranceLine() const { return mEncumbrance.mText; }
  const std::string& Prompt() const { return mPromptLine; }

  TreeList mInventoryTree;
  TreeList mContainerTree;
  TextBox mHeading;
  TextBox mText;
  AmountSelectMenu mPrompt;

protected:
  void Opened() override;
  void Hidden() override;

private:
  UniversalObject* FindItem(const TreeList& tree, int32_t invID) const;
  void Transfer(uint8_t direction, uint32_t invID, float amount);
  void FillTrees();
  // The contents received, empty, of a type that closes when emptied.
  bool EmptiedAway() const;

  InputManager& mInput;
  ShownText mInventoryTitle;
  ShownText mContainerTitle;
  ShownText mHint;
  ShownText mEncumbrance;
  Border mInventoryFrame;
  Border mContainerFrame;
  Border mItemFrame;
  std::string mPromptLine;
  int32_t mContainerType = -1;
  uint32_t mDialogItem = 0;
  uint8_t mDialogDirection = 0;
  bool mContentsReceived = false;
  bool mTreesExpanded = false;
};
