#pragma once
// The quantity prompt ("Enter Quantity: ") that item, trade and crafting windows open before
// acting on an amount: an edit box, "OK", "Cancel", "X" and, when there is a maximum, "All".
// Modal by covering: every pointer action that reaches its rectangle (350, 230) to (524, 724)
// is taken, even where the panel is not drawn. The owner chooses the edit box's input mode,
// opens it inside its window and removes it in the close callback. The amount it hands over is
// always a finite number. Main thread.

#include "Client/Gui/Button.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class SpriteBatch;
class Texture;

class AmountSelectMenu : public GuiBase
{
public:
  using OwnerCallback = Callback<void(AmountSelectMenu& menu)>;

  AmountSelectMenu();
  ~AmountSelectMenu() override;

  // Places the panel and buttons, the panel widened by extraWidth.
  void Layout(float extraWidth);
  // Empties the edit text, writes the title and second line, opens with that maximum ("All"
  // only above 0) and adds the prompt to the owner's window.
  void Open(GuiBase& window, const std::string& title, const std::string& secondLine, float maximum);
  // Takes the focus away, drops "All" and calls the close callback.
  void Close();
  // "OK" and "All" (which first writes the maximum) call the OK callback; every button closes.
  void OnButton(Button& button);
  // The edit text as an integer or a decimal; 0 unless it is a finite number.
  int GetInt() const { return mEdit.GetInt(); }
  float GetFloat() const { return mEdit.GetFloat(); }

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // "Exit Menu" is always taken; its press closes the prompt.
  bool OnKeyAction(InputAction& action, int state) override;
  void Update(double dt) override;
  void Render() override;

  bool IsOpen() const { return mOpen; }
  float Maximum() const { return mMaximum; }

  EditBox mEdit;
  OwnerCallback mOkCallback;
  OwnerCallback mCloseCallback;
  Button mAll;
  Button mOk;
  Button mCancel;
  Button mX;
  TextObject mSecondLine;
  TextObject mTitle;

private:
  bool mOpen = false;
  float mMaximum = 0.0f;
  InputAction* mExitMenu;
  std::unique_ptr<SpriteBatch> mBatch;
  uint32_t mPanelQuad = 0;
  Texture* mPanelTexture;
};
