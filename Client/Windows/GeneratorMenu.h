#pragma once
// The window of a placed generator (panel 6): its draw against its greatest output, how fast it
// burns the loaded fuel, the fuel slot, the carried stacks that burn, and start, stop, fuel, "Pick
// up" and "Close". The server runs the generator and sends its state (12/6), which the connection
// keeps in the window state; the window sends 8/4 and the pick-up request. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/ListBox.h"
#include "Client/Gui/TextBox.h"
#include "Client/Windows/InteractWindow.h"

#include <string>
#include <vector>

class GeneratorMenu : public InteractWindow
{
public:
  static constexpr int kPanelId = 6;

  GeneratorMenu(Interact& owner, InputManager& input);
  ~GeneratorMenu() override;

  void OnButton(Button& button);
  void OnFuelActivate(ListBox& list, int index);
  void Update(double dt) override;
  void Render() override;

  // Fuel burnt a second: 0 while stopped; running, usage x draw / 1000 + idle usage, divided by the
  // fuel's value when it has one.
  static float FuelPerSecond(bool running, float usage, float idleUsage, float draw, float fuelValue);

  ShownText mPowerLine;
  ShownText mUsageLine;
  ShownText mFuelLine;
  ListBox mFuelList;
  EditBox mAmount;
  TextBox mInfo;
  Button mStart;
  Button mStop;
  Button mRemoveFuel;
  Button mAssign;
  Button mPickUp;
  Button mClose;

protected:
  void Prepare() override;

private:
  void UpdateFuelList();
  void UpdateFuelSlot();
  void UpdateInfo(const ObjectData& type);
  // The child is added or removed as shown says.
  void ShowChild(GuiBase& child, bool shown);

  ShownText mTitle;
  std::vector<std::string> mShownInfo;
  ShownText mListLabel;
  ShownText mAmountLabel;
  Border mFuelFrame;
  Border mStateFrame;
  Border mInfoFrame;
};
