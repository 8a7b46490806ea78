/*
 * Turns a press of a digit action into either a new binding or a weapon switch, depending on the
 * inventory window's state at that moment. OnHotkey reads the digit from the action's name, then
 * hands it to Bind while the window is open, or looks it up in mHotkeys while it is closed. Bind
 * and Replace both write that list, which is indexed by digit and grows only as far as needed, so
 * readers check its size first. Callbacks are called only where IsSet() gives 0.
 */
#include "Client/Player/HotkeyManager.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/Inventory.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Protocol/ClientMessages.h"

#include <string>

namespace
{
using Subscriber = InputAction::Subscriber;

// "hotkey " before the digit.
constexpr size_t kNameLength = 7;

std::string ActionName(int digit)
{
  return "Hotkey " + std::to_string(digit);
}

// The hotkey an action names: its one digit after "hotkey "; none without one.
std::optional<uint32_t> HotkeyOf(const InputAction& action)
{
  const std::string& name = action.Name();
  // The length is tested first, so the character at kNameLength exists when it is read; "Hotkey
  // 12" has nine characters and is refused.
  if (name.size() != kNameLength + 1 || name[kNameLength] < '0' || name[kNameLength] > '9')
    return std::nullopt;
  return uint32_t(name[kNameLength] - '0');
}

void PrintLine(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddLongItem(text, gConsole->DefaultDisplayTime(), false);
}
} // namespace

HotkeyManager::HotkeyManager(InputManager& input, Inventory& inventory)
    : mInput(input)
    , mInventory(inventory)
{
  for (int digit = 0; digit < kHotkeyActions; ++digit)
    mInput.GetAction(ActionName(digit)).Subscribe(Subscriber::Bind<&HotkeyManager::OnHotkey>(this));
}

HotkeyManager::~HotkeyManager()
{
  for (int digit = 0; digit < kHotkeyActions; ++digit)
    mInput.GetAction(ActionName(digit)).Unsubscribe(Subscriber::Bind<&HotkeyManager::OnHotkey>(this));
}

bool HotkeyManager::OnHotkey(InputAction& action, int state)
{
  if (state != eInputPress || mInventoryWindow.IsSet() != 0)
    return true;
  std::optional<uint32_t> hotkey = HotkeyOf(action);
  if (!hotkey)
    return true;
  InventoryWindowView window = mInventoryWindow();
  if (window.mOpen)
  {
    // An open window takes the press even on another tab, so no weapon switches behind it.
    if (window.mTab == kEquipmentTab)
      Bind(*hotkey, window.mSelectedItem);
    return true;
  }
  if (*hotkey < mHotkeys.size() && mHotkeys[*hotkey].mSet && mCycleWeaponOfType.IsSet() == 0)
    mCycleWeaponOfType(mHotkeys[*hotkey].mWeaponType);
  return true;
}

void HotkeyManager::Bind(uint32_t hotkey, std::optional<uint32_t> selectedItem)
{
  // Growing must come before the reference below is taken, since a resize can move the entries. A
  // first binding of digit 4 makes five entries, with 0 to 3 left unset.
  if (mHotkeys.size() <= hotkey)
    mHotkeys.resize(hotkey + 1);
  Hotkey& entry = mHotkeys[hotkey];
  int32_t weaponType = HeldWeaponType(selectedItem);
  // A type of 0 or more proves that gWeapons is not null, because HeldWeaponType gives -1 without
  // it.
  const WeaponData* weapon = weaponType >= 0 ? gWeapons->GetWeapon(uint32_t(weaponType)) : nullptr;
  const std::string number = std::to_string(hotkey);
  if (weapon != nullptr)
  {
    entry = Hotkey{true, weaponType};
    PrintLine("Hotkey " + number + " set to weapon: " + weapon->mName);
  }
  else
  {
    entry = Hotkey{};
    PrintLine("Hotkey " + number + " cleared");
  }
  if (mSend.IsSet() == 0)
    mSend(Encode(HotkeyPacket{int32_t(hotkey), entry.mSet, entry.mWeaponType}));
}

int32_t HotkeyManager::HeldWeaponType(std::optional<uint32_t> invID) const
{
  if (!invID || gWeapons == nullptr)
    return -1;
  const UniversalObject* held = mInventory.FindObject(*invID);
  if (held == nullptr || held->mTypeID.mType != eWeapon)
    return -1;
  return int32_t(held->mTypeID.mID);
}

void HotkeyManager::Replace(const std::vector<UserMessages::HotkeySlot>& slots)
{
  mHotkeys.clear();
  for (const UserMessages::HotkeySlot& slot : slots)
    mHotkeys.push_back(Hotkey{slot.mUsed, slot.mWeapon});
}
