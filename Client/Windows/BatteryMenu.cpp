/*
 * Shows the state of one placed battery as a block of text. Update takes the fixed figures from
 * the target's object type and the changing ones from the owner's window state, lets InfoLines
 * turn them into text, and refills the box when that text differs from what is shown. Both buttons
 * arrive in OnButton.
 */
#include "Client/Windows/BatteryMenu.h"

#include "Client/Connection/GameHooks.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/InventoryText.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/ObjectData.h"

namespace
{
// Scales to thousands, so 1500 J becomes 1.5 for a KJ line.
std::string Kilo(float value, unsigned decimals)
{
  return FloatToString(value * 0.001f, decimals);
}
} // namespace

BatteryMenu::BatteryMenu(Interact& owner, InputManager& input)
    : InteractWindow(owner, input, kPanelId)
{
  mTitle.Place({313.0f, 105.0f});
  mLeftFrame.SetRect({300.0f, 98.0f}, {670.0f, 681.0f});
  mRightFrame.SetRect({970.0f, 98.0f}, {600.0f, 681.0f});
  PlaceTextBox(mInfo, gFonts != nullptr ? gFonts->mInfoFont : nullptr, {989.0f, 113.0f}, {600.0f, 681.0f});
  const auto callback = Callback<void(Button&)>::Bind<&BatteryMenu::OnButton>(this);
  mPickUp.Place({1088.0f, 780.0f}, "Pick up");
  mClose.Place({1288.0f, 780.0f}, "Close");
  mPickUp.mCallback = callback;
  mClose.mCallback = callback;
  AddChild(&mInfo);
  AddChild(&mPickUp);
  AddChild(&mClose);
}

BatteryMenu::~BatteryMenu() = default;

void BatteryMenu::Prepare()
{
  // Without a known target type the title keeps its earlier text.
  if (const ObjectData* type = TargetType())
    mTitle.Set(type->mName);
}

std::vector<std::string> BatteryMenu::InfoLines(float capacity, float powerMax, float stored, float flow)
{
  // Holding 50000 of 200000 gives 25. The test avoids dividing by a capacity of 0; a charge above
  // the capacity isn't clamped and reads as over 100.
  const float percent = capacity != 0.0f ? stored / capacity * 100.0f : 0.0f;
  // One limit serves both directions, hence the same figure twice. The sign of the flow picks the
  // last line: -2500 reads as an input of 2.5KW, while 0 counts as output.
  return {"Battery Info",
          "Energy Capacity: " + Kilo(capacity, 0) + "KJ",
          "Energy Stored: " + Kilo(stored, 1) + "KJ",
          "Percent Charged: " + FloatToString(percent, 0) + "%",
          "Max Input: " + Kilo(powerMax, 1) + "KW",
          "Max Output: " + Kilo(powerMax, 1) + "KW",
          flow >= 0.0f ? "Current Output: " + Kilo(flow, 1) + "KW" : "Current Input: " + Kilo(-flow, 1) + "KW"};
}

void BatteryMenu::Update(double dt)
{
  if (const ObjectData* type = TargetType())
  {
    const GameWindowState& state = mOwner.State();
    const std::vector<std::string> lines =
      InfoLines(type->mCapacityFuel, type->mPowerMax, state.mBatteryCharge, state.mBatteryPower);
    // Comparing the finished text means that changes too small to show at the printed precision
    // don't rebuild the box.
    if (lines != mShownLines)
    {
      EmptyTextBox(mInfo);
      mInfo.AddLines(lines);
      mShownLines = lines;
    }
  }
  InteractWindow::Update(dt);
}

void BatteryMenu::Render()
{
  mTitle.mObject.Render();
  mLeftFrame.Render();
  mRightFrame.Render();
  GuiBase::Render();
}

void BatteryMenu::OnButton(Button& button)
{
  // The two buttons share one callback, so the address decides; a further button bound to it would
  // close the window.
  if (&button == &mPickUp)
    PickUp();
  else
    CloseGlass();
}
