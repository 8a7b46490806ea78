#pragma once
// The window of a placed battery (panel 7): its capacity, what it holds and what flows in or out,
// with "Pick up" and "Close". The server sends the two values (12/11), which the connection keeps
// in the window state. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/TextBox.h"
#include "Client/Windows/InteractWindow.h"

#include <string>
#include <vector>

class BatteryMenu : public InteractWindow
{
public:
  static constexpr int kPanelId = 7;

  BatteryMenu(Interact& owner, InputManager& input);
  ~BatteryMenu() override;

  void OnButton(Button& button);
  void Update(double dt) override;
  void Render() override;

  // The information lines of a battery type (capacity J, greatest flow W) holding stored J with
  // that flow (W, negative while charging); a capacity of 0 reads as 0 % charged.
  static std::vector<std::string> InfoLines(float capacity, float powerMax, float stored, float flow);

  TextBox mInfo;
  Button mPickUp;
  Button mClose;

protected:
  void Prepare() override;

private:
  ShownText mTitle;
  std::vector<std::string> mShownLines;
  Border mLeftFrame;
  Border mRightFrame;
};
