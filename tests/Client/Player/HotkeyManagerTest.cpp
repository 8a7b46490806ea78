// The weapon hotkeys as the player meets them: the digit keys the binding script binds, pressed,
// repeated and held, with the inventory window open on a tab or closed.
#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/HotkeyManager.h"
#include "Client/Player/Inventory.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Support/LogCapture.h"
#include "Support/TestConsole.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr int kKeyThree = '3';
constexpr uint32_t kRifleID = 42;   // inventory id of the held rifle (weapon type 5)
constexpr uint32_t kBerriesID = 43; // inventory id of a stack of berries
constexpr int32_t kRifleType = 5;

// The fixture wires a real input manager, inventory and weapon list to the hotkeys, and replaces
// only the two outgoing callbacks with recorders. A tapped digit runs through its binding to
// mHotkeys, which asks View() for the window's state and then either rebinds the hotkey (seen in
// mSent and the console) or cycles the weapon (seen in mCycled).
class HotkeyManagerTest : public testing::Test
{
protected:
  HotkeyManagerTest()
  {
    gConsole = &mConsole;
    gWeapons = &mWeapons;
    mWindow.mFocused = true;
    mInput.Initialize(mWindow, 1280, 720, mSettings);
    // The digit travels in the action's name: key "3" fires "Hotkey 3", and the handler reads the
    // hotkey's number back out of that name.
    for (int digit = 0; digit <= 9; ++digit)
      mInput.AddBinding("Hotkey " + std::to_string(digit), std::to_string(digit));
    // The order matters, because a weapon's type is its place in the list: the Rifle comes sixth
    // and so gets type 5, which is kRifleType.
    for (const char* name : {"Club", "Axe", "Pistol", "Bow", "Shotgun", "Rifle"})
    {
      auto* weapon = new WeaponData();
      weapon->mEditorName = name;
      weapon->mName = name;
      mWeapons.AddWeapon(weapon);
    }
    WeaponObject rifle;
    rifle.mTypeID.mID = kRifleType;
    rifle.mInvID = kRifleID;
    mInventory.ReceiveWeapon(rifle);
    InventoryObject berries(eUsableItem);
    // Type 0 is also the Club's weapon type, so the berries clear a hotkey only if the object's
    // kind is looked at and not just its type number.
    berries.mTypeID.mID = 0;
    berries.mInvID = kBerriesID;
    berries.mCount = 3.0f;
    mInventory.ReceiveItem(berries);
    // mInventoryWindow stays unbound here. Tests that need the window call OpenWindow; the one
    // about the time before it exists relies on this gap.
    mHotkeys.mSend = Callback<void(PacketData)>::Bind<&HotkeyManagerTest::Sent>(this);
    mHotkeys.mCycleWeaponOfType = Callback<void(int32_t)>::Bind<&HotkeyManagerTest::Cycled>(this);
  }
  ~HotkeyManagerTest() override
  {
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    gConsole = nullptr;
    gWeapons = nullptr;
  }

  void Sent(PacketData message) { mSent.emplace_back(message.mData.begin(), message.mData.end()); }
  void Cycled(int32_t type) { mCycled.push_back(type); }
  HotkeyManager::InventoryWindowView View() { return mView; }

  // Makes the inventory window exist, showing the view.
  void OpenWindow(int tab, std::optional<uint32_t> selected)
  {
    // The bound callback returns mView afresh at each call, so a test can still change the view
    // after OpenWindow, as the closed window test does with mOpen.
    mView = HotkeyManager::InventoryWindowView{true, tab, selected};
    mHotkeys.mInventoryWindow =
      Callback<HotkeyManager::InventoryWindowView()>::Bind<&HotkeyManagerTest::View>(this);
  }

  // A press and release of the key, as the window hands them on.
  void Tap(int key)
  {
    mInput.KeyDown(key);
    mInput.KeyUp(key);
  }

  std::vector<std::string> Lines() const { return {mConsole.History().begin(), mConsole.History().end()}; }

  LogCapture mLog;
  TestConsole mConsole;
  WeaponManager mWeapons;
  SettingsFile mSettings;
  Window mWindow;
  InputManager mInput;
  Inventory mInventory;
  // Declared after mInput and mInventory because it is built from them; members are destroyed in
  // reverse order, so it also goes before them.
  HotkeyManager mHotkeys{mInput, mInventory};
  HotkeyManager::InventoryWindowView mView;
  std::vector<std::vector<uint8_t>> mSent;
  std::vector<int32_t> mCycled;
};

TEST_F(HotkeyManagerTest, TheEquipmentTabBindsTheSelectedRifleAndTellsTheServer)
{
  OpenWindow(HotkeyManager::kEquipmentTab, kRifleID);
  Tap(kKeyThree);
  ASSERT_EQ(mHotkeys.Hotkeys().size(), 4u) << "the list grows to the hotkey";
  EXPECT_TRUE(mHotkeys.Hotkeys()[3].mSet);
  EXPECT_EQ(mHotkeys.Hotkeys()[3].mWeaponType, kRifleType);
  EXPECT_FALSE(mHotkeys.Hotkeys()[0].mSet);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Hotkey 3 set to weapon: Rifle"});
  ASSERT_EQ(mSent.size(), 1u);
  // After the two leading bytes come the hotkey's number as four bytes, low byte first (3), one
  // byte for set (1), and the weapon type as four bytes (5): eleven in all.
  EXPECT_EQ(mSent[0], (std::vector<uint8_t>{0x0C, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00}));
  PacketData check(mSent[0].data(), uint32_t(mSent[0].size()));
  const ClientMessageInfo* info = CheckClientMessage(check);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->mName, "PlayerInfoHotkeyPacket");
}

// Every selection that is not a held weapon clears the hotkey, and the server hears of it.
TEST_F(HotkeyManagerTest, ASelectionThatIsNoHeldWeaponClearsTheHotkey)
{
  // The same layout with the set byte 0 and the type -1, which is four bytes of 0xFF.
  const std::vector<uint8_t> cleared = {0x0C, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case
  {
    const char* mName;
    std::optional<uint32_t> mSelected;
  };
  const Case cases[] = {
    {"a category row or nothing", std::nullopt},
    {"an item that is no weapon", kBerriesID},
    {"an object the inventory does not hold", 999},
  };
  OpenWindow(HotkeyManager::kEquipmentTab, kRifleID);
  // The hotkey is bound first so that the first case clears a real binding. The later cases meet
  // an already cleared hotkey and still expect a message.
  Tap(kKeyThree);
  for (const Case& each : cases)
  {
    mSent.clear();
    OpenWindow(HotkeyManager::kEquipmentTab, each.mSelected);
    Tap(kKeyThree);
    ASSERT_EQ(mSent.size(), 1u) << each.mName;
    EXPECT_EQ(mSent[0], cleared) << each.mName;
    EXPECT_FALSE(mHotkeys.Hotkeys().at(3).mSet) << each.mName;
    EXPECT_EQ(mHotkeys.Hotkeys().at(3).mWeaponType, -1) << each.mName;
    EXPECT_EQ(Lines().back(), "Hotkey 3 cleared") << each.mName;
  }
}

TEST_F(HotkeyManagerTest, AnotherTabOfTheOpenWindowDoesNothing)
{
  constexpr int kCraftingTab = 1;
  // The rifle stays selected, so the tab's number is the only difference from the binding test.
  OpenWindow(kCraftingTab, kRifleID);
  Tap(kKeyThree);
  EXPECT_TRUE(mHotkeys.Hotkeys().empty());
  EXPECT_TRUE(mSent.empty());
  EXPECT_TRUE(mCycled.empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(HotkeyManagerTest, WithTheWindowClosedABoundHotkeyCyclesItsTypeOncePerPress)
{
  mHotkeys.Replace({{false, -1}, {false, -1}, {false, -1}, {true, kRifleType}});
  // The window has to exist for a hotkey to cycle anything, so it is bound first and then marked
  // closed.
  OpenWindow(HotkeyManager::kEquipmentTab, std::nullopt);
  mView.mOpen = false;
  mInput.KeyDown(kKeyThree);
  // The key repeat of a held key, then the frames it stays down, then its release.
  mInput.KeyDown(kKeyThree);
  mInput.KeyDown(kKeyThree);
  mInput.Update(0.1f);
  mInput.Update(0.1f);
  mInput.KeyUp(kKeyThree);
  // Three key downs and two frames without a release between them count as one press; the release
  // lets the next tap count again.
  EXPECT_EQ(mCycled, std::vector<int32_t>{kRifleType});
  Tap(kKeyThree);
  EXPECT_EQ(mCycled, (std::vector<int32_t>{kRifleType, kRifleType}));
  // Unset hotkeys and those beyond the list do nothing.
  Tap('2');
  Tap('7');
  EXPECT_EQ(mCycled.size(), 2u);
  EXPECT_TRUE(mSent.empty());
}

TEST_F(HotkeyManagerTest, BeforeTheInventoryWindowExistsHotkeysDoNothing)
{
  // Hotkey 0 is set to a valid type, so only the unbound window callback keeps it from cycling.
  mHotkeys.Replace({{true, kRifleType}});
  Tap('0');
  EXPECT_TRUE(mCycled.empty());
  EXPECT_TRUE(mSent.empty());
}

TEST_F(HotkeyManagerTest, AHotkeyActionWithoutADigitDoesNothing)
{
  OpenWindow(HotkeyManager::kEquipmentTab, kRifleID);
  // The handler is called directly, since no key is bound to these names. It returns true for each
  // of them while leaving the list and the server alone.
  for (const char* name : {"Hotkey", "Hotkey x", "Hotkey 12", "Hotkey -1"})
    EXPECT_TRUE(mHotkeys.OnHotkey(mInput.GetAction(name), eInputPress)) << name;
  EXPECT_TRUE(mHotkeys.Hotkeys().empty());
  EXPECT_TRUE(mSent.empty());
}

TEST_F(HotkeyManagerTest, TheServersListReplacesTheWholeList)
{
  mHotkeys.Replace({{true, 2}, {false, -1}, {true, 4}});
  ASSERT_EQ(mHotkeys.Hotkeys().size(), 3u);
  EXPECT_EQ(mHotkeys.Hotkeys()[2].mWeaponType, 4);
  // An empty list is a valid replacement and drops all three entries; nothing of the old list is
  // merged in.
  mHotkeys.Replace({});
  EXPECT_TRUE(mHotkeys.Hotkeys().empty());
}
} // namespace
