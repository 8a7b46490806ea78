/*
 * Shows the generator state held by the owner and turns clicks into requests. Update reads that
 * state every frame and rewrites the texts, the fuel list and the choice of buttons from it.
 * OnButton and OnFuelActivate only send packets and change nothing here, so a click shows its
 * effect once the owner's state has changed.
 */
#include "Client/Windows/GeneratorMenu.h"

#include "Client/Connection/GameHooks.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/InventoryText.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"

namespace
{
constexpr float kTop = 105.0f;

// 0 stands for "does not burn": UpdateFuelList skips such items and FuelPerSecond does not divide
// by it. Without the material manager nothing counts as fuel and the list stays empty.
float FuelValue(ObjectID id)
{
  return gMaterials != nullptr ? gMaterials->GetFuelValue(id) : 0.0f;
}
} // namespace

GeneratorMenu::GeneratorMenu(Interact& owner, InputManager& input)
    : InteractWindow(owner, input, kPanelId)
{
  const float line = mTitle.mObject.LineHeight();
  mTitle.Place({313.0f, kTop});
  mPowerLine.Place({313.0f, kTop + 2 * line});
  mUsageLine.Place({313.0f, kTop + 3 * line});
  mFuelLine.Place({313.0f, kTop + 4 * line});
  mListLabel.Place({313.0f, 515.0f});
  mListLabel.Set("Fuel:");
  mAmountLabel.Place({443.0f, 735.0f});
  mAmountLabel.Set("Fuel:");
  Font* infoFont = gFonts != nullptr ? gFonts->mInfoFont : nullptr;
  // The font has to be set before SetRect, which sizes the list to 11 lines of that font.
  if (infoFont != nullptr)
    mFuelList.mText.mFont = infoFont;
  mFuelList.SetRect({316.0f, 557.0f}, {478.0f, 11 * mFuelList.mText.LineHeight()});
  mFuelList.mActivateCallback = Callback<void(ListBox&, int)>::Bind<&GeneratorMenu::OnFuelActivate>(this);
  mAmount.SetRect({523.0f, 735.0f}, {200.0f, EditBox::kBoxHeight}, 0.0f);
  mAmount.mDecimal = true;
  PlaceTextBox(mInfo, infoFont, {989.0f, 113.0f}, {600.0f, 681.0f});
  mInfo.mScrollBar.mPosition = {1571.0f, 113.0f};
  mFuelFrame.SetRect({300.0f, 546.0f}, {670.0f, 185.0f});
  mStateFrame.SetRect({300.0f, 98.0f}, {670.0f, 368.0f});
  mInfoFrame.SetRect({970.0f, 98.0f}, {600.0f, 681.0f});
  const auto callback = Callback<void(Button&)>::Bind<&GeneratorMenu::OnButton>(this);
  mRemoveFuel.Place({313.0f, kTop + 5 * line}, "Remove Fuel");
  mAssign.Place({313.0f, 735.0f}, "Assign");
  // Start and Stop share one place; Update keeps just one of them as a child.
  mStart.Place({313.0f, 780.0f}, "Start");
  mStop.Place({313.0f, 780.0f}, "Stop");
  mPickUp.Place({1088.0f, 780.0f}, "Pick up");
  mClose.Place({1288.0f, 780.0f}, "Close");
  for (Button* button : {&mRemoveFuel, &mAssign, &mStart, &mStop, &mPickUp, &mClose})
    button->mCallback = callback;
  // mStop and mRemoveFuel are left out on purpose: Update adds them when the state calls for them.
  // Their callbacks are already set above.
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mFuelList, &mAssign, &mAmount, &mStart, &mPickUp, &mClose,
                                                        &mInfo})
    AddChild(child);
}

GeneratorMenu::~GeneratorMenu() = default;

void GeneratorMenu::Prepare()
{
  if (const ObjectData* type = TargetType())
    mTitle.Set(type->mName);
}

float GeneratorMenu::FuelPerSecond(bool running, float usage, float idleUsage, float draw, float fuelValue)
{
  if (!running)
    return 0.0f;
  // The draw is in watts and usage counts per kilowatt, hence 0.001. Usage 0.5, draw 2000 and idle
  // usage 0.01 give 1.01 a second; a fuel value of 2 halves that to 0.505.
  const float perSecond = usage * draw * 0.001f + idleUsage;
  return fuelValue != 0.0f ? perSecond / fuelValue : perSecond;
}

void GeneratorMenu::Update(double dt)
{
  const GameWindowState& state = mOwner.State();
  const bool running = state.mGeneratorState != 0;
  ShowChild(mStop, running);
  ShowChild(mStart, !running);
  // Without a known type the power, usage and info texts keep what they showed last.
  if (const ObjectData* type = TargetType())
  {
    mPowerLine.Set("Power Draw: " + FloatToString(state.mGeneratorPower, 0) + "/" + FloatToString(type->mPowerMax, 0) +
                   "W");
    const float usage = FuelPerSecond(running, type->mFuelUsage, type->mIdleFuelUsage, state.mGeneratorPower,
                                      FuelValue(state.mGeneratorFuel.mTypeID));
    // Per second becomes per minute: 0.505 shows as 30.3.
    mUsageLine.Set("Fuel Usage: " + FloatToString(usage * 60.0f, 2) + "/M");
    UpdateInfo(*type);
  }
  UpdateFuelList();
  UpdateFuelSlot();
  // Runs last, so the base class works on this frame's buttons, texts and list.
  InteractWindow::Update(dt);
}

void GeneratorMenu::UpdateFuelList()
{
  // Only the rows are rebuilt; mSelection is a row index and is left alone.
  mFuelList.mItems.clear();
  if (gLocalPlayer == nullptr)
    return;
  const InventoryObject& loaded = mOwner.State().mGeneratorFuel;
  bool sameAsLoaded = false;
  const std::vector<InventoryObject>& items = gLocalPlayer->mInventory.mItems;
  for (const InventoryObject& item : items)
    if (FuelValue(item.mTypeID) != 0.0f)
    {
      // The size before the push is the index of the row about to be added. With selection 2 the
      // third burning stack is compared; if no row matches, the label stays "Assign".
      if (int(mFuelList.mItems.size()) == mFuelList.mSelection)
        sameAsLoaded = item.mTypeID == loaded.mTypeID;
      // The key is the row number, while the value carries the inventory id that the fuel packets
      // send.
      mFuelList.mItems.push_back(
        {int(mFuelList.mItems.size()), GetObjectName(item.mTypeID) + ": " + FloatToString(item.mCount, 0), int(item.mInvID)});
    }
  // Only the label differs; the button sends the same kind of packet either way.
  mAssign.SetText(sameAsLoaded ? "Add" : "Assign");
}

void GeneratorMenu::UpdateFuelSlot()
{
  const InventoryObject& fuel = mOwner.State().mGeneratorFuel;
  // A negative type marks an empty slot; OnButton uses the same test before a pick-up.
  const bool loaded = fuel.mTypeID.mType >= 0;
  mFuelLine.Set(loaded ? "Fuel: " + GetObjectName(fuel.mTypeID) + ":" + FloatToString(fuel.GetAmountFloat(), 2)
                       : "Fuel: None");
  ShowChild(mRemoveFuel, loaded);
}

void GeneratorMenu::UpdateInfo(const ObjectData& type)
{
  const std::vector<std::string> lines = {
    "Generator Info",
    "Fuel Capacity: " + FloatToString(type.mCapacityFuel, 0),
    "Max Output: " + FloatToString(type.mPowerMax * 0.001f, 1) + "KW",
    "Fuel Consumption per KW/minute: " + FloatToString(type.mFuelUsage * 60.0f, 2),
    "Idle Fuel Consumption per minute: " + FloatToString(type.mIdleFuelUsage * 60.0f, 2)};
  // Update comes here every frame, so the box is emptied and refilled only when a line has really
  // changed.
  if (lines == mShownInfo)
    return;
  EmptyTextBox(mInfo);
  mInfo.AddLines(lines);
  mShownInfo = lines;
}

void GeneratorMenu::ShowChild(GuiBase& child, bool shown)
{
  // The parent check makes repeated calls harmless: a child is neither added twice nor removed
  // when it is not there.
  if (shown && child.Parent() != this)
    AddChild(&child);
  else if (!shown && child.Parent() == this)
    RemoveChild(&child);
}

void GeneratorMenu::Render()
{
  // These texts are drawn by hand, then the frames, and the child widgets last so that they lie on
  // top.
  for (ShownText* text : {&mTitle, &mPowerLine, &mUsageLine, &mFuelLine, &mListLabel, &mAmountLabel})
    text->mObject.Render();
  mFuelFrame.Render();
  mStateFrame.Render();
  mInfoFrame.Render();
  GuiBase::Render();
}

void GeneratorMenu::OnButton(Button& button)
{
  const GameWindowState& state = mOwner.State();
  if (&button == &mClose)
    CloseGlass();
  else if (&button == &mPickUp)
  {
    // Both conditions must be met before the request goes out: first stopped, then empty. The
    // player is told only the first one that fails.
    if (state.mGeneratorState == 1)
      Tell("Can not pick up active generator");
    else if (state.mGeneratorFuel.mTypeID.mType >= 0)
      Tell("Empty fuel first");
    else
      PickUp();
  }
  else if (&button == &mStart || &button == &mStop)
    Send(Encode(GeneratorPacket{0, &button == &mStart, 0, 0.0f}));
  else if (&button == &mRemoveFuel)
    Send(Encode(GeneratorPacket{2, false, 0, 0.0f}));
  else if (&button == &mAssign)
  {
    // Without a selected row nothing is sent.
    if (const ListItem* row = mFuelList.GetSelectedItem())
      Send(Encode(GeneratorPacket{1, false, uint32_t(row->mValue), mAmount.GetFloat()}));
  }
}

void GeneratorMenu::OnFuelActivate(ListBox&, int index)
{
  // Activating a row sends amount 0 and ignores the amount box, unlike the Assign button. The
  // range check covers an index that no longer fits the rebuilt rows.
  if (index >= 0 && index < int(mFuelList.mItems.size()))
    Send(Encode(GeneratorPacket{1, false, uint32_t(mFuelList.mItems[size_t(index)].mValue), 0.0f}));
}
