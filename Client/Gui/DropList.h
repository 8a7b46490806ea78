#pragma once
// A closed one-line box showing the chosen text that opens a list box below it. A click on the
// box opens or closes it; choosing a row closes it, shows the row and reports the change. While
// open, a mouse block under the list keeps clicks from falling through, and the list's
// background takes the glass's tint (a mask drawn with the glass colour as blend factor). Not
// focusable. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ListBox.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class SpriteBatch;
class Texture;

class DropList : public GuiBase
{
public:
  static constexpr float kBoxWidth = 407.0f;
  static constexpr float kBoxHeight = 32.0f;

  DropList();
  ~DropList() override;

  // Places the closed box (407 by 32) and its text; the open list shows up to rowsShown rows.
  void SetPosition(GuiVector position, int rowsShown);
  // The open frame, the mouse block and the list box below the closed box, for the items now.
  void LayoutOpenList();
  // The list's selection callback: while open, closes and shows and reports a valid selection.
  void OnListSelect(ListBox& list);
  // Selects the first item of that text (any ASCII letter case) or none; shows the item, or the
  // text itself when none matched.
  void SelectText(const std::string& text);
  // Selects the first item with that key or none; shows the item, or nothing.
  void SelectKey(int key);

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // The closed box; while open, the tinted mask and the frame; the text; then the open list.
  void Render() override;

  bool IsOpen() const { return mOpen; }
  const SpriteBatch& OpenFrame() const { return *mOpenFrame; }

  int mRowsShown = 5;
  float mListWidth = 350.0f;
  ListBox mList;
  TextObject mText;
  MouseBlock mBlock;
  Callback<void(DropList& list)> mChangeCallback;

private:
  void SetOpen(bool open);
  void ShowText(const std::string& text);

  bool mOpen = false;
  std::unique_ptr<SpriteBatch> mClosedBox;
  std::unique_ptr<SpriteBatch> mOpenFrame;
  Texture* mBoxTexture;
  Texture* mFrameTexture;
  Texture* mMaskTexture;
  InputAction* mMenuClick;
};
