#pragma once
// A push button: a three-slice skin (normal, hovered, pressed) with a label that is grey, white
// when focused and yellow when hovered. A click fires it (on press, or on release in
// fire-on-release mode), as does "Menu Select" while it has the focus: it plays the click, takes
// the focus and calls its owner. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class SpriteBatch;
class Texture;

class Button : public GuiBase
{
public:
  static constexpr float kSkinHeight = 36.0f;

  Button();
  ~Button() override;

  // Grows the button to hold its label and lays out the skin.
  void Layout();
  void SetText(const std::string& label);
  // Places the button at position, 36 units tall and as wide as its label needs.
  void Place(GuiVector position, const std::string& label);

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  bool OnKeyAction(InputAction& action, int state) override;
  void Update(double dt) override;
  void Render() override;

  bool mFireOnRelease = false;
  Callback<void(Button& button)> mCallback;
  bool mHover = false;
  bool mLatchedHover = false;
  bool mPressed = false;
  bool mLatchedPressed = false;
  std::string mLabel;
  TextObject mLabelText;

private:
  void Fire();

  InputAction* mMenuClick;
  InputAction* mMenuSelect;
  InputAction* mHoverAction;
  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mNormal;
  Texture* mHoverTexture;
  Texture* mDown;
};
