#pragma once
// A one-line text field: a caption, a three-slice box, the typed text and a blinking caret.
// While it holds the focus it is the top character listener of the input manager. It can take
// only integers or decimal numbers, refuse the minus sign, and show its text masked. Enter moves
// the focus to the next field; "Menu Select" activates it; "Paste Text" types the clipboard.
// Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class SpriteBatch;
class Texture;

class EditBox : public GuiBase
{
public:
  static constexpr float kBoxHeight = 37.0f;
  // Characters a paste types at most; the rest is dropped.
  static constexpr size_t kPasteLimit = 1024;

  EditBox();
  ~EditBox() override;

  // Places the box; the caption column is the caption's width, at least minimumCaptionWidth.
  void SetRect(GuiVector position, GuiVector size, float minimumCaptionWidth);
  // The text as a number; 0 when it does not start with one, is out of range or not finite.
  int GetInt() const;
  float GetFloat() const;
  // One typed character code; always consumed.
  void OnChar(int character);

  void GainFocus() override;
  void LoseFocus() override;
  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  bool OnKeyAction(InputAction& action, int state) override;
  void Update(double dt) override;
  void Render() override;

  // The box's three quads, then the caret's.
  const SpriteBatch& Batch() const { return *mBatch; }
  // The part of the text shown: from the first visible character on, masked in password mode.
  std::string VisibleText() const;

  std::string mText;
  std::string mCaption;
  float mBoxWidth = 100.0f;
  float mCaptionWidth = 0.0f;
  bool mIntegerOnly = false;
  bool mDecimal = false;
  bool mNoMinus = false;
  bool mPassword = false;
  float mCaretTimer = 0.0f; // seconds, 0 to 1
  size_t mFirstVisible = 0;
  TextObject mTextObject;
  Callback<void(EditBox& box)> mClickCallback;
  Callback<void(EditBox& box)> mActivateCallback;

private:
  bool Accepts(int character) const;
  void ListenForCharacters(bool listen);

  InputAction* mMenuClick;
  InputAction* mDoubleClick;
  InputAction* mMenuSelect;
  InputAction* mPasteText;
  std::unique_ptr<SpriteBatch> mBatch;
  uint32_t mCaretQuad = 0;
  Texture* mBoxTexture;
  Texture* mCaretTexture;
  bool mListening = false;
};
