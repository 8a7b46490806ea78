#pragma once
// The game's message box: a panel with a message, "OK" and an optional "Cancel", reporting the
// choice to its owner. Modal by covering: its rectangle is the whole GUI space, so while it is a
// child of the GUI root no click falls through to what lies below. The owner sets it up and adds
// it to the tree; a button removes it again. Main thread.

#include "Client/Gui/Button.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class SpriteBatch;
class Texture;

class DialogMenu : public GuiBase
{
public:
  DialogMenu();
  ~DialogMenu() override;

  // Clears the children, then adds the message (which may hold colour codes and new lines),
  // "OK" and, when asked, "Cancel"; the callback hears true for "OK", false for "Cancel". The
  // owner then adds the dialog to the tree.
  void Setup(Callback<void(bool ok)> callback, const std::string& message, bool showCancel);
  // Removes the dialog from its parent, then reports the button.
  void OnButton(Button& button);

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  // The panel, then the children.
  void Render() override;

  // Set by owners that track whether they added the dialog; the buttons clear it.
  bool mShown = false;
  Callback<void(bool ok)> mResult;
  TextObject mMessage;
  Button mOk;
  Button mCancel;

private:
  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mPanelTexture;
};
