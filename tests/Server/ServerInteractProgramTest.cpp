// Interaction in the real Server program, with two players logged in through the real announce
// service: a party made by an accepted invitation, a trade changed after one side accepted, a
// trade cut short by a disconnection, a tree chopped down, a furnace smelting with fuel, a
// building picked up and set down again, scripts answering pickups, a script's vendor buying and selling at the item value
// table's prices; and the offers of a trade and a vendor window open when the server stops come
// back after the restart, the party keeping its id.
#include "AnnouncedServerTest.h"
#include "Support/ClientActions.h"
#include "Support/FixtureScripts.h"

#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/UniversalObject.h"

#include <cstring>

namespace ServerInteractProgramTests
{

namespace
{
// Materials with prices (logs burn), a smelting recipe, a tree, a bush of ore, a furnace, a
// statue that is carried rather than stored, and a merchant whose script opens the vendor.
const std::string kContent = R"(
Vendor@ gVendor;

// Pickup answers: an idol is carried rather than stored, a shrine stays where it is.
class Idol
{
  int CanPickup(User@ user) { return 0; }
}

class Shrine
{
  int CanPickup(User@ user) { return -1; }
}

class Merchant
{
  void Interact(User@ user)
  {
    if (gVendor is null)
    {
      @gVendor = Vendor();
      gVendor.mVendorInventory.AddInventory(ObjectID(eMaterial, gMaterials.GetMaterialID("Ore")), 50.0f);
    }
    user.OpenVendor(gVendor);
  }
}

)" + FixtureScripts::kMaterial + FixtureScripts::Region() + FixtureScripts::kRecipe + FixtureScripts::kObjectType +
                              FixtureScripts::Place() + FixtureScripts::kScout + R"(
int PlaceAll()
{
  Place("tree", 3.0f, 0.0f);
  Place("bush", -3.0f, 0.0f);
  Place("furnace", 0.0f, 3.0f);
  Place("statue", 0.0f, -3.0f);
  Place("merchant", 3.0f, 3.0f);
  Place("idol", -3.0f, 3.0f);
  Place("shrine", -3.0f, -3.0f);
  return 0;
}

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Dirt", "Sand"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i], 0.0f, 1.0f);
  AddMaterial("Log", 10.0f, 4.0f);
  AddMaterial("Ore", 0.0f, 6.0f);
  AddMaterial("Ingot", 0.0f, 10.0f);
  AddMaterial("Money", 0.0f, 1.0f);
  AddRegion();
  AddRegion();
  AddScout();
  AddRecipe("Ore", "Ingot", 1.0f, 0.2f);

  ObjectData@ tree = AddType("tree", eHarvestable);
  tree.mHP = 100.0f;
  tree.mHarvestActionCount = 4.0f;
  tree.mHarvestAmount = 10.0f;
  tree.mHarvestResult = "Log";
  tree.mHarvestEndurance = 1.0f;
  gObjects.AddObjectData(tree);
  ObjectData@ bush = AddType("bush", eHarvestable);
  bush.mHarvestType = ePick;
  bush.mHarvestActionCount = 0.0f;
  bush.mHarvestAmount = 10.0f;
  bush.mHarvestResult = "Ore";
  bush.mHarvestEndurance = 0.0f;
  gObjects.AddObjectData(bush);
  ObjectData@ furnace = AddType("furnace", eFurnace);
  furnace.mCapacityFuel = 100.0f;
  furnace.mCapacityRecipe = 10.0f;
  furnace.mFuelUsage = 1.0f;
  gObjects.AddObjectData(furnace);
  ObjectData@ statue = AddType("statue", eNormal);
  statue.mCanBeStored = false;
  gObjects.AddObjectData(statue);
  ObjectData@ merchant = AddType("merchant", eNormal);
  merchant.SetObjectClass("testworld", "Merchant");
  gObjects.AddObjectData(merchant);
  ObjectData@ idol = AddType("idol", eNormal);
  idol.SetObjectClass("testworld", "Idol");
  gObjects.AddObjectData(idol);
  ObjectData@ shrine = AddType("shrine", eNormal);
  shrine.SetObjectClass("testworld", "Shrine");
  gObjects.AddObjectData(shrine);
  gScript.AddWorldGenScript(PlaceAll);
  return 0;
}
)";

// Object type indices, in the order the content declares them.
constexpr int32_t kTree = 0, kBush = 1, kFurnace = 2, kStatue = 3, kMerchant = 4, kIdol = 5, kShrine = 6;
// Material indices of the content's items.
constexpr int32_t kLog = 8, kOre = 9, kIngot = 10, kMoney = 11;

using Player = AnnouncedPlayer;

class ServerInteractProgramTest : public AnnouncedServerTest
{
protected:
  void SetUp() override { WriteServer("Interact Test", kContent); }
  void WalkToObjects(Player& player, const std::string& name, float x)
  {
    AnnouncedServerTest::WalkToObjects(player, name, x, kMerchant);
  }
};

void Trade(Player& player, uint8_t sub, uint8_t value, uint32_t invID = 0, float amount = 0.0f)
{
  player.Send(Encode(TradePacket{sub, {value, invID, amount}, value}));
}

void Vendor(Player& player, uint8_t sub, uint8_t value, uint32_t invID = 0, float amount = 0.0f)
{
  player.Send(Encode(VendorPacket{sub, {value, invID, amount}, value}));
}
} // namespace

TEST_F(ServerInteractProgramTest, PlayersPartyTradeGatherSmeltAndDealThroughARestart)
{
  StartServer();
  Player& ann = Join("Ann");
  Player& bob = Join("Bob");
  WalkToObjects(ann, "Ann", 0.0f);
  WalkToObjects(bob, "Bob", 1.0f);

  // A party: the invitation accepted makes "The Noobs", the inviter first.
  ann.Target(1, bob.mAccountId);
  ann.Ask(2);
  ASSERT_TRUE(WaitFor([&] { return bob.Count(UserMessages::eWindow, InteractMessages::eRequest) > 0; })) << mServer->Log();
  bob.Ask(3, ann.mAccountId, InteractMessages::ePartyRequest);
  ASSERT_TRUE(Hears(ann, "Bob has joined your party!")) << mServer->Log();
  EXPECT_TRUE(ann.Heard("You have joined party: The Noobs"));
  for (Player* player : {&ann, &bob})
  {
    EXPECT_TRUE(WaitFor([&] {
      return player->Count(UserMessages::eUserEvent, InteractMessages::ePartyInfo) > 0 &&
             player->Count(UserMessages::eUserEvent, InteractMessages::eUserParty) > 0;
    }));
  }
  PacketData partyId = bob.Last(UserMessages::ePlayerStatus, InteractMessages::ePartyId);
  int32_t party = partyId.GetInt();
  EXPECT_NE(party, 0);
  // An accept without an invitation opens no trade.
  bob.Ask(3, ann.mAccountId, InteractMessages::eTradeRequest);

  // Gathering: the tree falls after four chops, the bush gives ore.
  int32_t tree = ann.ObjectOfType(kTree);
  for (int chop = 0; chop < 4; ++chop)
    ann.Target(2, tree, 0);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 10.0f; })) << mServer->Log();
  EXPECT_TRUE(WaitFor([&] { return ann.mObjects.mObjects.count(tree) == 0; }));
  bob.Target(2, bob.ObjectOfType(kBush), 0);
  ASSERT_TRUE(WaitFor([&] { return bob.Held(kOre) > 0.0f; })) << mServer->Log();
  EXPECT_EQ(ann.Count(UserMessages::eWindow, InteractMessages::eTradeOpen), 0u);
  float ore = bob.Held(kOre);

  // A trade: Bob changes his offer after Ann accepted; both lock and accept again; they swap.
  ann.Target(1, bob.mAccountId);
  ann.Ask(12);
  ASSERT_TRUE(WaitFor([&] { return bob.Count(UserMessages::eWindow, InteractMessages::eRequest) > 1; }));
  bob.Ask(3, ann.mAccountId, InteractMessages::eTradeRequest);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eTradeOpen) > 0; }));
  Trade(ann, 0, 1, ann.InvID(kLog), 4.0f);
  Trade(bob, 0, 1, bob.InvID(kOre), 2.0f);
  Trade(ann, 1, 1);
  Trade(ann, 1, 2);
  ASSERT_TRUE(Hears(bob, "Ann accepted trade"));
  Trade(bob, 0, 1, bob.InvID(kOre), 1.0f);
  ASSERT_TRUE(Hears(ann, "Bob changed trade. Trade unlocked.")) << mServer->Log();
  Trade(bob, 1, 1);
  Trade(bob, 1, 2);
  ASSERT_TRUE(Hears(bob, "Bob accepted trade"));
  EXPECT_EQ(ann.Held(kOre), 0.0f) << "Ann must accept again";
  Trade(ann, 1, 1);
  Trade(ann, 1, 2);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kOre) == 3.0f && bob.Held(kLog) == 4.0f; })) << mServer->Log();
  EXPECT_TRUE(Hears(ann, "Trade successful!"));

  // A trade cut short by Bob's disconnection gives both offers back.
  ann.Target(1, bob.mAccountId);
  ann.Ask(12);
  ASSERT_TRUE(WaitFor([&] { return bob.Count(UserMessages::eWindow, InteractMessages::eRequest) > 2; }));
  bob.Ask(3, ann.mAccountId, InteractMessages::eTradeRequest);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eTradeOpen) > 1; }));
  Trade(ann, 0, 1, ann.InvID(kLog), 2.0f);
  Trade(bob, 0, 1, bob.InvID(kLog), 4.0f);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 4.0f && bob.Held(kLog) == 0.0f; }));
  bob.mClient->Disconnect();
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 6.0f; })) << mServer->Log();
  EXPECT_EQ(ann.Count(UserMessages::eWindow, InteractMessages::eTrade, InteractMessages::eTradeClosed), 2u);
  mPlayers.pop_back();
  Player& back = Join("Bob", false);
  EXPECT_TRUE(WaitFor([&] { return back.Held(kLog) == 4.0f && back.Held(kOre) == ore - 3.0f; })) << mServer->Log();
  EXPECT_TRUE(WaitFor([&] { return back.Count(UserMessages::ePlayerStatus, InteractMessages::ePartyId) > 0; }));

  // The furnace: fuel in and out again, a run of ingots, the output taken and counted.
  int32_t furnace = ann.ObjectOfType(kFurnace);
  ann.Target(2, furnace, 0);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eObjectWindow) > 0; }));
  ann.Send(ClientActions::FuelFurnace(kLog, 1.0f));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 5.0f; }));
  ann.Send(Encode(SmelterPacket{0, ObjectID(), -1, 0.0f}));
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kLog) == 6.0f; })) << "the client's Remove gives the fuel back";
  ann.Send(ClientActions::FuelFurnace(kLog, 1.0f));
  ann.Send(ClientActions::ChooseRecipe(0, 2.0f));
  ann.Send(ClientActions::StartSmelting());
  ASSERT_TRUE(WaitFor([&] {
    PacketData state = ann.Last(UserMessages::eWindow, UserMessages::eFurnaceState);
    if (state.Size() == 0)
      return false;
    state.mPosition = state.Size() - 4;
    return state.GetUInt() == 2;
  })) << mServer->Log();
  ann.Send(ClientActions::TakeOutput());
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kIngot) == 2.0f; })) << mServer->Log();
  ann.Send(Encode(eStatusRequest, ePlayerStats, FlagPacket{true}));
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eStatistics, UserMessages::ePlayerStats) > 0; }));
  PacketData stats = ann.Last(UserMessages::eStatistics, UserMessages::ePlayerStats);
  float smelted = 0.0f;
  std::memcpy(&smelted, stats.mData.data() + stats.Size() - 64 + 48, 4);
  EXPECT_EQ(smelted, 2.0f) << "the smelted amount of the lifetime statistics";

  // A building carried off and set down again.
  int32_t statue = ann.ObjectOfType(kStatue);
  Fpt3 spot = ann.mObjects.mObjects.at(statue).mPosition;
  ann.Target(2, statue, 1);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eInventoryItems, InteractMessages::eCarriedObject) > 0; }));
  ASSERT_TRUE(WaitFor([&] { return ann.mObjects.mObjects.count(statue) == 0; }));
  ann.Send(Encode(PlaceObjectPacket{true, spot + Fpt3(0, 0, 1), 0.0f, 0}));
  ASSERT_TRUE(WaitFor([&] { return ann.ObjectOfType(kStatue) != 0; })) << mServer->Log();
  // The scripts' answers: the idol, storable by its type, goes into the hands; the shrine stays.
  int32_t idol = ann.ObjectOfType(kIdol), shrine = ann.ObjectOfType(kShrine);
  ann.Target(2, shrine, 1);
  ann.Target(2, idol, 1);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eInventoryItems, InteractMessages::eCarriedObject) == 2; }))
    << mServer->Log();
  EXPECT_TRUE(WaitFor([&] { return ann.mObjects.mObjects.count(idol) == 0; }));
  EXPECT_EQ(ann.mObjects.mObjects.count(shrine), 1u);

  // The merchant's vendor buys at half the value and sells at the value; its lists on request.
  ann.Target(2, ann.ObjectOfType(kMerchant), 0);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorOpen) > 0; }))
    << mServer->Log();
  Vendor(ann, 0, 0, ann.InvID(kLog), 5.0f);
  Vendor(ann, 1, 1);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kMoney) == 10.0f; })) << "5 logs at half of 4";
  PacketData lists = ann.Last(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorInventory);
  ObjectArray sell, buy, goods;
  ASSERT_EQ(sell.Load(lists), 0);
  ASSERT_EQ(buy.Load(lists), 0);
  ASSERT_EQ(goods.Load(lists), 0);
  uint32_t oreGoods = 0;
  for (uint32_t i = 0; i < goods.GetObjectCount(); ++i)
    if (goods.GetObjectAt(i)->mTypeID == ObjectID(eMaterial, kOre))
      oreGoods = goods.GetObjectAt(i)->mInvID;
  ASSERT_NE(oreGoods, 0u);
  Vendor(ann, 0, 1, oreGoods, 1.0f);
  Vendor(ann, 1, 1);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kMoney) == 4.0f && ann.Held(kOre) == 2.0f; })) << "one ore at 6";
  size_t listed = ann.Count(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorInventory);
  Vendor(ann, eVendorSendLists, 0);
  EXPECT_TRUE(WaitFor([&] {
    return ann.Count(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorInventory) > listed;
  }));

  // Offers out when the server stops: an ingot at the vendor, a log in a trade.
  Vendor(ann, 0, 0, ann.InvID(kIngot), 1.0f);
  back.Target(1, ann.mAccountId);
  back.Ask(12);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eRequest) > 0; }));
  ann.Ask(3, back.mAccountId, InteractMessages::eTradeRequest);
  ASSERT_TRUE(WaitFor([&] { return ann.Count(UserMessages::eWindow, InteractMessages::eTradeOpen) > 2; }));
  Trade(back, 0, 1, back.InvID(kLog), 1.0f);
  ASSERT_TRUE(WaitFor([&] { return ann.Held(kIngot) == 1.0f && back.Held(kLog) == 3.0f; }));
  StopServer();

  StartServer();
  Player& annAgain = Join("Ann", false);
  Player& bobAgain = Join("Bob", false);
  EXPECT_TRUE(WaitFor([&] { return annAgain.Held(kIngot) == 2.0f && bobAgain.Held(kLog) == 4.0f; })) << mServer->Log();
  ASSERT_TRUE(WaitFor([&] { return annAgain.Count(UserMessages::ePlayerStatus, InteractMessages::ePartyId) > 0; }));
  EXPECT_EQ(annAgain.Last(UserMessages::ePlayerStatus, InteractMessages::ePartyId).GetInt(), party);
  StopServer();
}

} // namespace ServerInteractProgramTests
