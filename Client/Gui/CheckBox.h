#pragma once
// A tick box, 32 units square, with a label its owner writes. A click or double click toggles it
// and calls the owner; every pointer action over it is taken. Not focusable. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>

class SpriteBatch;
class Texture;

class CheckBox : public GuiBase
{
public:
  CheckBox();
  ~CheckBox() override;

  // Stores the state and lays the box over the element's rectangle: the skin's left half clear,
  // its right half ticked.
  void SetChecked(bool checked);
  bool IsChecked() const { return mChecked; }

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  void Render() override;

  TextObject mLabel;
  Callback<void(CheckBox& box)> mCallback;

private:
  bool mChecked = false;
  uint32_t mQuad = 0;
  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mTexture;
  InputAction* mMenuClick;
  InputAction* mDoubleClick;
};
