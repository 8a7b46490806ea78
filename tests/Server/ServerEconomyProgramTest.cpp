// Amounts that players send in the real Server program: NaN, infinite, negative, zero, tiny,
// huge and just-below-held amounts of items and money through a chest, a trade, the ground, a
// furnace's fuel slot and store, a generator's fuel slot, crafting and a vendor; two players
// taking the same stack at once; a flood of tiny transfers, which the rate allowance cuts off; and
// a rifle loaded again and again. Every item's and the money's total over every holder (the
// players, the chest, the trade's offers, the furnace, the generator; what crafting made counted
// as what it was made of) is the same before, after and after a restart, to the last bit.
#include "AnnouncedServerTest.h"
#include "Support/ClientActions.h"
#include "Support/FixtureScripts.h"

#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace ServerEconomyProgramTests
{

namespace
{
const std::string kContent = R"(
Vendor@ gVendor;

class Merchant
{
  void Interact(User@ user)
  {
    if (gVendor is null)
      @gVendor = Vendor();
    user.OpenVendor(gVendor);
  }
}

int GiveKit(User@ user)
{
  user.AddMaterial("Log", 100000.0f);
  user.AddMaterial("Ore", 85.0f);
  user.AddMaterial("Money", 500.0f);
  user.AddWeapon("Rifle", 1.0f, 1);
  user.AddAmmo("Round", "Plain", 40);
  return 0;
}

)" + FixtureScripts::kMaterial + FixtureScripts::Region() + FixtureScripts::kObjectType + FixtureScripts::Place() +
                              FixtureScripts::kScout + FixtureScripts::kRecipe + R"(
int PlaceAll()
{
  Place("chest", 0.0f, 3.0f);
  Place("furnace", 3.0f, 3.0f);
  Place("merchant", -3.0f, 3.0f);
  Place("generator", 6.0f, 3.0f);
  return 0;
}

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Dirt", "Sand"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i], 0.0f, 1.0f);
  AddMaterial("Log", 10.0f, 4.0f);
  AddMaterial("Ore", 0.0f, 6.0f);
  AddMaterial("Money", 0.0f, 1.0f);
  AddMaterial("Plank", 0.0f, 1.0f);
  AddRecipe("Log", "Plank", 1.0f, 0.2f);
  AddRegion();
  AddRegion();
  AddScout();

  WeaponData rifle;
  rifle.mName = "Rifle";
  rifle.mEditorName = "Rifle";
  ProjectileAttack shot;
  rifle.AddAttack(shot);
  Magazine clip;
  clip.mAmmoEditorName = "Round";
  clip.mClipSize = 10;
  rifle.AddMagazine(clip);
  gWeapons.AddWeapon(rifle);
  AmmoData round;
  round.mName = "Round";
  round.mEditorName = "Round";
  round.AddSubType("Plain");
  gWeapons.AddAmmo(round);
  AmmoSubType plain;
  plain.mName = "Plain";
  plain.mEditorName = "Plain";
  gWeapons.AddAmmoSubType(plain);

  ObjectData@ chest = AddType("chest", eContainer);
  gObjects.AddObjectData(chest);
  ObjectData@ furnace = AddType("furnace", eFurnace);
  furnace.mCapacityFuel = 50.0f;
  furnace.mFuelUsage = 1.0f;
  furnace.mCapacityRecipe = 10.0f;
  gObjects.AddObjectData(furnace);
  ObjectData@ merchant = AddType("merchant", eNormal);
  merchant.SetObjectClass("testworld", "Merchant");
  gObjects.AddObjectData(merchant);
  ObjectData@ bag = AddType("bag", eContainer);
  bag.mNonPhysicalContainer = true;
  gObjects.AddObjectData(bag);
  ObjectData@ generator = AddType("generator", eGenerator);
  generator.mCapacityFuel = 20.0f;
  gObjects.AddObjectData(generator);
#if SERVER
  gObjects.SetDefaultAmmoObject("bag");
  gUsers.AddFirstSpawnScript(GiveKit);
  gScript.AddWorldGenScript(PlaceAll);
#endif
  return 0;
}
)";

constexpr int32_t kChest = 0, kFurnace = 1, kMerchant = 2, kBag = 3, kGenerator = 4;
constexpr int32_t kLog = 8, kOre = 9, kMoney = 10, kPlank = 11;
constexpr int32_t kPlankRecipe = 0; // a log makes a plank
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Amounts no move may apply: not a number, too small for a stack of 100,000 (or for any stack),
// more than 1 above what anybody holds. (The message check refuses amounts not above 0 and
// infinities before they reach a handler.)
constexpr float kRefused[] = {kNaN, 1e-30f, 3e-6f, 0.0039f, 1e9f};
// And those of them that a stack of 500 (the money) cannot give.
constexpr float kRefusedMoney[] = {kNaN, 1e-30f, 3e-6f, 1e9f};

using Player = AnnouncedPlayer;
// Totals by material, of every holder.
using Ledger = std::map<int32_t, double>;

class ServerEconomyProgramTest : public AnnouncedServerTest
{
protected:
  void SetUp() override { WriteServer("Economy Test", kContent); }

  // The chest's stacks as its window last showed them to the player.
  static void Chest(const Player& player, ObjectArray& contents)
  {
    PacketData message = player.Last(UserMessages::eWindow, UserMessages::eContainerContents);
    if (message.Size() != 0)
    {
      message.GetInt();
      contents.Load(message);
    }
  }
  static double InChest(const Player& player, int32_t material)
  {
    ObjectArray contents;
    Chest(player, contents);
    double total = 0.0;
    for (uint32_t i = 0; i < contents.GetObjectCount(); ++i)
      if (contents.GetObjectAt(i)->mTypeID == ObjectID(eMaterial, uint32_t(material)))
        total += contents.GetObjectAt(i)->GetAmountFloat();
    return total;
  }
  static uint32_t ChestStack(const Player& player, int32_t material)
  {
    ObjectArray contents;
    Chest(player, contents);
    for (uint32_t i = 0; i < contents.GetObjectCount(); ++i)
      if (contents.GetObjectAt(i)->mTypeID == ObjectID(eMaterial, uint32_t(material)))
        return contents.GetObjectAt(i)->mInvID;
    return 0;
  }
  // Waits until the players and the chest (as `watcher` sees it) hold exactly these amounts.
  bool Holdings(Player& ann, double annHeld, Player& bob, double bobHeld, Player& watcher, double chest,
                int32_t material)
  {
    return WaitFor([&] {
      return ann.Held(material) == annHeld && bob.Held(material) == bobHeld && InChest(watcher, material) == chest;
    });
  }
  // Every material's total over every holder: both players' items, and as `smith` last saw them,
  // the chest, the open trade's offers, the furnace's fuel slot and store (the chosen recipe's
  // logs, one a plank) and the generator's fuel slot. A plank counts as the log it was made of.
  // Nothing may lie on the ground or wait in crafting.
  static Ledger Whole(const Player& smith, const Player& other)
  {
    Ledger ledger;
    for (const Player* player : {&smith, &other})
      for (const auto& [id, item] : player->mItems)
        ledger[MadeOf(item.mMaterial)] += item.mCount;
    ObjectArray chest;
    Chest(smith, chest);
    Add(ledger, chest);
    if (PacketData furnace = smith.Last(UserMessages::eWindow, UserMessages::eFurnaceState); furnace.Size() != 0)
    {
      AddSlot(ledger, furnace);
      if (furnace.GetInt() == kPlankRecipe)
        ledger[kLog] += furnace.GetFloat();
    }
    if (PacketData generator = smith.Last(UserMessages::eWindow, UserMessages::eGeneratorState); generator.Size() != 0)
      AddSlot(ledger, generator);
    if (TradeOpen(smith))
    {
      PacketData trade = smith.Last(UserMessages::eWindow, InteractMessages::eTrade, InteractMessages::eTradeState);
      ObjectArray own, others;
      own.Load(trade);
      others.Load(trade);
      Add(ledger, own);
      Add(ledger, others);
    }
    std::erase_if(ledger, [](const auto& entry) { return entry.second == 0.0; });
    return ledger;
  }
  static int32_t MadeOf(int32_t material) { return material == kPlank ? kLog : material; }
  static void Add(Ledger& ledger, const ObjectArray& items)
  {
    for (uint32_t i = 0; i < items.GetObjectCount(); ++i)
      if (items.GetObjectAt(i)->mTypeID.mType == eMaterial)
        ledger[MadeOf(int32_t(items.GetObjectAt(i)->mTypeID.mID))] += items.GetObjectAt(i)->GetAmountFloat();
  }
  // The fuel slot's item record the message reader stands at; the reader goes past it.
  static void AddSlot(Ledger& ledger, PacketData& message)
  {
    std::unique_ptr<UniversalObject> fuel;
    if (UniversalObject::FactoryLoad(message, nullptr, fuel) >= 0 && fuel && fuel->mTypeID.mType == eMaterial)
      ledger[MadeOf(int32_t(fuel->mTypeID.mID))] += fuel->GetAmountFloat();
  }
  // Whether the player's last trade message shows a trade open.
  static bool TradeOpen(const Player& player)
  {
    for (auto it = player.mClient->Messages().rbegin(); it != player.mClient->Messages().rend(); ++it)
      if (it->size() > 2 && (*it)[0] == UserMessages::eWindow && (*it)[1] == InteractMessages::eTrade)
        return (*it)[2] == InteractMessages::eTradeState;
    return false;
  }
  // Waits until the whole, as `smith` and `other` see it, is the expected one.
  bool WholeIs(const Player& smith, const Player& other, const Ledger& expected)
  {
    return WaitFor([&] { return Whole(smith, other) == expected; });
  }
  static std::string Text(const Ledger& ledger)
  {
    std::string text;
    for (const auto& [material, total] : ledger)
      text += std::to_string(material) + ": " + std::to_string(total) + "\n";
    return text;
  }

  // The rounds the player carries, and those loaded in its weapons, as last told.
  static uint32_t Rounds(const Player& player)
  {
    PacketData stack = player.Last(UserMessages::eInventoryItems, PlayerMessages::eAmmoItem);
    PacketData weapon = player.Last(UserMessages::eInventoryItems, PlayerMessages::eWeaponItem);
    if (stack.Size() == 0 || weapon.Size() == 0)
      return 0;
    weapon.GetInt();
    weapon.GetInt();
    weapon.GetInt();
    return stack.GetUInt() + weapon.GetUInt();
  }
  static uint32_t WeaponID(const Player& player)
  {
    PacketData weapon = player.Last(UserMessages::eInventoryItems, PlayerMessages::eWeaponItem);
    weapon.GetInt();
    return weapon.GetUInt();
  }
  static uint32_t AmmoPacked(const Player& player)
  {
    PacketData stack = player.Last(UserMessages::eInventoryItems, PlayerMessages::eAmmoItem);
    stack.GetUInt();
    return stack.GetUInt();
  }
  void OpenChest(Player& player)
  {
    size_t shown = player.Count(UserMessages::eWindow, UserMessages::eContainerContents);
    player.Target(2, player.ObjectOfType(kChest), 0);
    ASSERT_TRUE(WaitFor([&] { return player.Count(UserMessages::eWindow, UserMessages::eContainerContents) > shown; }))
      << mServer->Log();
  }
};

void Transfer(Player& player, uint8_t direction, uint32_t invID, float amount)
{
  player.Send(EncodeContainerTransfer(TransferPacket{direction, invID, amount}));
}
} // namespace

TEST_F(ServerEconomyProgramTest, NoAmountAPlayerSendsCreatesOrDestroysItems)
{
  StartServer();
  Player& ann = Join("Ann");
  Player& bob = Join("Bob");
  WalkToObjects(ann, "Ann", 0.0f, kMerchant);
  WalkToObjects(bob, "Bob", 1.0f, kMerchant);
  ASSERT_TRUE(WaitFor([&] {
    return ann.Held(kLog) == 100000.0f && bob.Held(kOre) == 85.0f && ann.Held(kMoney) == 500.0f &&
           bob.Held(kMoney) == 500.0f;
  })) << mServer->Log();
  const Ledger before = Whole(ann, bob);
  const auto differs = [&](const Ledger& now) { return "now:\n" + Text(now) + "before:\n" + Text(before); };

  // Into the chest: every refused amount leaves both sides as they were; 0.5 moves exactly.
  OpenChest(ann);
  OpenChest(bob);
  for (float amount : kRefused)
    Transfer(ann, 1, ann.InvID(kLog), amount);
  Transfer(ann, 1, ann.InvID(kLog), 0.5f);
  ASSERT_TRUE(Holdings(ann, 99999.5, bob, 100000.0, ann, 0.5, kLog)) << mServer->Log();
  // Just below all of it: the rest, too small for a stack, goes along.
  Transfer(ann, 1, ann.InvID(kOre), 84.9995f);
  ASSERT_TRUE(Holdings(ann, 0.0, bob, 85.0, ann, 85.0, kOre)) << mServer->Log();
  // Out again: refused amounts, then both players take the whole stack at once; one gets it.
  ASSERT_TRUE(WaitFor([&] { return ChestStack(bob, kOre) != 0; }));
  uint32_t ore = ChestStack(bob, kOre);
  for (float amount : kRefused)
    Transfer(bob, 0, ore, amount);
  Transfer(ann, 0, ore, 85.0f);
  Transfer(bob, 0, ore, 85.0f);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kOre) + bob.Held(kOre) == 170.0 && InChest(bob, kOre) == 0.0; }))
    << mServer->Log();
  // Money goes as items do.
  for (float amount : kRefusedMoney)
    Transfer(bob, 1, bob.InvID(kMoney), amount);
  Transfer(bob, 1, bob.InvID(kMoney), 12.5f);
  ASSERT_TRUE(Holdings(ann, 500.0, bob, 487.5, bob, 12.5, kMoney)) << mServer->Log();

  // A trade: nothing of the refused amounts, 1.25 logs when both accept.
  bob.Target(1, ann.mAccountId);
  bob.Ask(12);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eRequest) > 0; })) << mServer->Log();
  ann.Ask(3, bob.mAccountId, InteractMessages::eTradeRequest);
  ASSERT_TRUE(WaitFor([&] { return bob.Count(UserMessages::eWindow, InteractMessages::eTradeOpen) > 0; }));
  for (float amount : kRefused)
    ann.Send(Encode(TradePacket{0, {1, ann.InvID(kLog), amount}, 0}));
  ann.Send(Encode(TradePacket{0, {1, ann.InvID(kLog), 1.25f}, 0}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99998.25f; })) << mServer->Log();
  for (float amount : kRefusedMoney)
    bob.Send(Encode(TradePacket{0, {1, bob.InvID(kMoney), amount}, 0}));
  bob.Send(Encode(TradePacket{0, {1, bob.InvID(kMoney), 7.25f}, 0}));
  ASSERT_TRUE(WaitFor([&] { return bob.Held(kMoney) == 480.25f; })) << mServer->Log();
  EXPECT_TRUE(WholeIs(bob, ann, before)) << "with both offers " << differs(Whole(bob, ann));
  for (Player* trader : {&ann, &bob})
    for (uint8_t state : {1, 2})
      trader->Send(Encode(TradePacket{1, {state, 0, 0.0f}, state}));
  ASSERT_TRUE(Hears(bob, "Trade successful!")) << [&] {
    std::string texts;
    for (const std::string& text : bob.mClient->ConsoleTexts())
      texts += text + "\n";
    return texts;
  }();
  ASSERT_TRUE(Holdings(ann, 99998.25, bob, 100001.25, ann, 0.5, kLog)) << mServer->Log();
  ASSERT_TRUE(Holdings(ann, 507.25, bob, 480.25, bob, 12.5, kMoney)) << mServer->Log();

  // The ground: the refused amounts throw nothing; 2.5 logs in a bag that Bob picks up.
  for (float amount : kRefused)
    ann.Send(ClientActions::DropMaterial(kLog, amount));
  ann.Send(ClientActions::DropMaterial(kLog, 2.5f));
  ASSERT_TRUE(WaitFor([&] { return bob.ObjectOfType(kBag) != 0; })) << mServer->Log();
  bob.Send(ClientActions::PickUp(bob.ObjectOfType(kBag)));
  ASSERT_TRUE(Holdings(ann, 99995.75, bob, 100003.75, ann, 0.5, kLog)) << mServer->Log();
  EXPECT_TRUE(WaitFor([&] { return ann.ObjectOfType(kBag) == 0; })) << "one bag only";

  // Fuel: refused amounts load nothing; with no recipe the slot takes its capacity, and it all
  // comes back.
  ann.Target(2, ann.ObjectOfType(kFurnace), 0);
  for (float amount : kRefused)
    if (!(amount > 1.0f)) // larger asks mean "as much as fits"
      ann.Send(ClientActions::FuelFurnace(kLog, amount));
  ann.Send(ClientActions::FuelFurnace(kLog, std::numeric_limits<float>::max()));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99945.75f; })) << mServer->Log();
  ann.Send(Encode(SmelterPacket{0, ObjectID(), -1, 0.0f}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99995.75f; })) << mServer->Log();
  // Fuel that stays in the slot, and logs for 2.5 planks in the store.
  ann.Send(ClientActions::FuelFurnace(kLog, 12.5f));
  for (float amount : kRefused)
    if (!(amount > 1.0f))
      ann.Send(ClientActions::ChooseRecipe(kPlankRecipe, amount));
  ann.Send(ClientActions::ChooseRecipe(kPlankRecipe, 2.5f));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99980.75f; })) << mServer->Log();
  OpenChest(ann);
  EXPECT_TRUE(WholeIs(ann, bob, before)) << "with the furnace " << differs(Whole(ann, bob));

  // A vendor's sell offer takes none of the refused amounts; closing it returns what it took.
  ann.Target(2, ann.ObjectOfType(kMerchant), 0);
  ASSERT_TRUE(WaitFor([&] {
    return ann.Count(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorOpen) > 0;
  })) << mServer->Log();
  for (float amount : kRefused)
    ann.Send(Encode(VendorPacket{0, {0, ann.InvID(kLog), amount}, 0}));
  ann.Send(Encode(VendorPacket{0, {0, ann.InvID(kLog), 0.75f}, 0}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99980.0f; })) << mServer->Log();
  ann.Send(Encode(VendorPacket{1, {}, 0}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99980.75f; })) << mServer->Log();

  // A generator's fuel slot: none of the refused amounts (larger ones mean "as much as fits"), then
  // 7.5 logs that stay.
  ann.Target(2, ann.ObjectOfType(kGenerator), 0);
  for (float amount : kRefused)
    if (!(amount > 1.0f))
      ann.Send(Encode(GeneratorPacket{1, false, ann.InvID(kLog), amount}));
  ann.Send(Encode(GeneratorPacket{1, false, ann.InvID(kLog), 7.5f}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 99973.25f; })) << mServer->Log();

  // Crafting: the refused amounts make nothing; 0.75 logs become 0.75 planks.
  for (float amount : kRefused)
    if (!(amount > 1.0f))
      ann.Send(Encode(StartCraftingPacket{kPlankRecipe, amount}));
  ann.Send(Encode(StartCraftingPacket{kPlankRecipe, 0.75f}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kPlank) == 0.75f && ann.Held(kLog) == 99972.5f; })) << mServer->Log();
  OpenChest(ann);
  EXPECT_TRUE(WholeIs(ann, bob, before)) << "after every move " << differs(Whole(ann, bob));

  // Loading a loaded rifle again and again: the loaded rounds go back to the stack each time.
  ASSERT_TRUE(WaitFor([&] { return Rounds(ann) == 40; }));
  for (int load = 0; load < 4; ++load)
    ann.Send(ClientActions::Load(WeaponID(ann), AmmoPacked(ann)));
  ASSERT_TRUE(WaitFor([&] {
    PacketData stack = ann.Last(UserMessages::eInventoryItems, PlayerMessages::eAmmoItem);
    return ann.mClient->Count(UserMessages::eInventoryItems, PlayerMessages::eAmmoItem) >= 8 && stack.GetUInt() == 30;
  })) << mServer->Log();

  // A flood of tiny transfers moves nothing and ends the connection at the rate allowance.
  OpenChest(bob);
  for (int i = 0; i < 3000; ++i)
    Transfer(bob, 1, bob.InvID(kLog), 0.0039f);
  ASSERT_TRUE(WaitFor([&] { return bob.mClient->Disconnects() > 0 || !bob.mClient->IsConnected(); })) << mServer->Log();
  EXPECT_NE(mServer->Log().find("Refused item message from "), std::string::npos);
  StopServer();

  // After the restart everything is where it was, the rifle's rounds included.
  StartServer();
  Player& annAgain = Join("Ann", false);
  Player& bobAgain = Join("Bob", false);
  WalkToObjects(annAgain, "Ann", 0.0f, kMerchant);
  OpenChest(annAgain);
  EXPECT_TRUE(Holdings(annAgain, 99972.5, bobAgain, 100003.75, annAgain, 0.5, kLog)) << mServer->Log();
  EXPECT_TRUE(Holdings(annAgain, 507.25, bobAgain, 480.25, annAgain, 12.5, kMoney)) << mServer->Log();
  EXPECT_EQ(annAgain.Held(kOre) + bobAgain.Held(kOre) + InChest(annAgain, kOre), 170.0);
  for (int32_t type : {kFurnace, kGenerator})
  {
    size_t shown = annAgain.Count(UserMessages::eWindow, type == kFurnace ? UserMessages::eFurnaceState
                                                                          : UserMessages::eGeneratorState);
    annAgain.Target(2, annAgain.ObjectOfType(type), 0);
    EXPECT_TRUE(WaitFor([&] {
      return annAgain.Count(UserMessages::eWindow,
                            type == kFurnace ? UserMessages::eFurnaceState : UserMessages::eGeneratorState) > shown;
    })) << mServer->Log();
  }
  EXPECT_TRUE(WholeIs(annAgain, bobAgain, before)) << "after the restart " << differs(Whole(annAgain, bobAgain));
  EXPECT_TRUE(WaitFor([&] { return Rounds(annAgain) == 40; })) << "10 loaded and 30 carried";
  StopServer();
}

} // namespace ServerEconomyProgramTests
