// The real Server program with the game's own content laid out as the play folders get it
// (scripts/stage-content) on a small map: it loads the shipped mods (their recipes, creatures,
// quest and models) without an error, and a new player logged in through the real announce
// service starts with the pickaxe, the pistol, rounds for it and the knife, finds a trader's
// stall a few steps away that sells leather armour among its goods, each at a price, and pays for
// every item a player can carry, meets creatures nearby, throws rounds out into a crate, sells
// rounds to the stall for money while buying fewer back there, is greeted by the first quest,
// and sees a lamp placed at the world's making stay dark without power.
#include "AnnouncedServerTest.h"

#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace ServerDefaultContentProgramTests
{

namespace
{
// The base mod's weapons, rounds, armour, lamp and stall, in the order it declares them.
constexpr uint32_t kPistol = 0, kKnife = 1, kPickaxe = 2;
constexpr uint32_t kLeatherJacket = 0, kLeatherBoots = 1;
constexpr AmmoRef kBallRounds(0, 0);
constexpr int32_t kCrate = 0, kLamp = 4, kStall = 5;
// The base mod's money, the last of its products; a round is worth 0.5 of it. Materials below
// water's id are water levels and air, never items.
constexpr ObjectID kMoney(eProduct, 6);
constexpr uint32_t kFirstItemMaterial = 4;
constexpr float kRoundPrice = 0.5f;
// The stall stands 8 units beside a new player; creatures come 40 to 120 units from a player.
constexpr float kStallReach = 12.0f, kCreatureReach = 150.0f;
constexpr uint32_t kWorldSize = 128;

float Across(Fpt3 a, Fpt3 b)
{
  return std::hypot(a.mX - b.mX, a.mY - b.mY);
}

// A lamp of the base mod at the middle of a new world, wired to nothing.
constexpr const char* kLampMod = R"(
#if SERVER
int PlaceLamp()
{
  Object@ lamp = gObjects.CreateObject(gObjects.GetObjectTypeID("Lamp"));
  int ground = 0;
  gVoxelTree.FindHighestVoxel(0, 0, ground);
  Matrix place = lamp.mModelView;
  place.mPos = Fpt3(0, 0, ground + 2);
  lamp.mModelView = place;
  gObjects.NewObject(lamp);
  return 0;
}
#endif

int InstallScript()
{
#if SERVER
  gScript.AddWorldGenScript(PlaceLamp);
#endif
  return 0;
}
)";

// The weapons (by type), rounds (by packed ammunition), stacks (by kind and type) and world
// objects (by type) a player's client was told it carries, and the inventory id of the rounds.
struct Kit
{
  std::set<uint32_t> mWeapons;
  std::map<uint32_t, uint32_t> mRounds;
  std::map<std::pair<int, uint32_t>, float> mStacks;
  std::set<uint32_t> mObjects;
  uint32_t mRoundsInvID = 0;

  explicit Kit(const HeadlessClient& client)
  {
    using namespace PlayerMessages;
    for (const std::vector<uint8_t>& bytes : client.Messages())
    {
      if (bytes.size() < 2 || bytes[0] != PlayerMessages::eInventory)
        continue;
      PacketData message(bytes.data(), uint32_t(bytes.size()));
      message.mPosition = 2;
      if (WeaponObject weapon; bytes[1] == eWeaponItem && Decode(message, weapon) == 0)
        mWeapons.insert(weapon.mTypeID.mID);
      else if (AmmoObject stack; bytes[1] == eAmmoItem && Decode(message, stack) == 0)
      {
        mRounds[stack.GetAmmo().Packed()] = stack.mCount;
        mRoundsInvID = stack.mInvID;
      }
      else if (InventoryObject item; bytes[1] == eItem && Decode(message, item) == 0)
        mStacks[{item.mTypeID.mType, item.mTypeID.mID}] = item.GetAmountFloat();
      else if (WorldObject object; bytes[1] == eWorldObjectItem && Decode(message, object) == 0)
        mObjects.insert(object.mTypeID.mID);
    }
  }
};

// Where the NPCs the client was told of stand when they were made.
std::vector<Fpt3> CreatedNPCs(const HeadlessClient& client)
{
  std::vector<Fpt3> places;
  for (const std::vector<uint8_t>& bytes : client.Messages())
  {
    if (bytes.size() < 2 || bytes[0] != NPCMessages::kNPCMessage || bytes[1] != NPCMessages::eCreate)
      continue;
    PacketData message(bytes.data(), uint32_t(bytes.size()));
    message.mPosition = 2;
    if (NPCMessages::Create create; NPCMessages::Decode(message, create) == 0)
      places.push_back(create.mPosition);
  }
  return places;
}

// The prices the server sent last, or none.
InteractMessages::ItemValueLists Prices(AnnouncedPlayer& player)
{
  InteractMessages::ItemValueLists lists;
  if (player.Count(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eItemValues) == 0)
    return lists;
  PacketData message = player.Last(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eItemValues);
  EXPECT_EQ(InteractMessages::Decode(message, lists), 0);
  return lists;
}

// The goods the vendor's list shows (the third of its three item arrays): their kinds and inventory ids.
std::vector<std::pair<ObjectID, uint32_t>> VendorGoods(PacketData lists)
{
  ObjectArray sell, buy, goods;
  std::vector<std::pair<ObjectID, uint32_t>> entries;
  if (sell.Load(lists) != 0 || buy.Load(lists) != 0 || goods.Load(lists) != 0)
    return entries;
  for (uint32_t i = 0; i < goods.GetObjectCount(); ++i)
    entries.emplace_back(goods.GetObjectAt(i)->mTypeID, goods.GetObjectAt(i)->mInvID);
  return entries;
}

class ServerDefaultContentProgramTest : public AnnouncedServerTest
{
protected:
  // Where the server says the player stands.
  Fpt3 PlayerPosition(AnnouncedPlayer& player)
  {
    const size_t answers = PositionAnswers(player).size();
    player.Send(Encode(ChatPacket{"!pos"}));
    EXPECT_TRUE(WaitFor([&] { return PositionAnswers(player).size() > answers; }));
    Fpt3 at;
    if (PositionAnswers(player).size() > answers)
      std::sscanf(PositionAnswers(player).back().c_str(), "X: %f Y: %f Z: %f", &at.mX, &at.mY, &at.mZ);
    return at;
  }

  void SetUp() override
  {
    StartService();
    const std::string stage = "'" + std::string(VOSTREL_SOURCE_DIR) + "/scripts/stage-content' '" +
                              std::string(VOSTREL_BINARY_DIR) + "' '" + mServerHome.string() + "'";
    ASSERT_EQ(std::system(stage.c_str()), 0);
    // Wide enough for the shipped spawner, which puts creatures 40 to 120 units from a player and
    // never beyond the world's edge.
    TestWorld::WriteSources(mServerHome, TestWorld::MakeSources(), ServerTestWorld::MapSettings(kWorldSize));
    ServerTestWorld::WriteMod(mServerHome, "placelamp", kLampMod);
    WriteSettings("Default Content Test");
    StartServer();
  }
};
} // namespace

TEST_F(ServerDefaultContentProgramTest, TheShippedModsLoadAndANewPlayerStartsEquippedAmongAStallCreaturesAndAQuest)
{
  AnnouncedPlayer& player = Join("Settler");
  ASSERT_TRUE(WaitFor([&] {
    Kit kit(*player.mClient);
    return kit.mWeapons.size() == 3 && kit.mRounds.count(kBallRounds.Packed()) != 0;
  })) << mServer->Log();
  Kit kit(*player.mClient);
  EXPECT_EQ(kit.mWeapons, (std::set<uint32_t>{kPistol, kKnife, kPickaxe}));
  EXPECT_EQ(kit.mRounds, (std::map<uint32_t, uint32_t>{{kBallRounds.Packed(), 48u}}));

  ASSERT_TRUE(WaitFor([&] { return player.ObjectOfType(kLamp) != 0; })) << mServer->Log();
  EXPECT_EQ(player.mObjects.mObjects.at(player.ObjectOfType(kLamp)).mState, 0u);

  const Fpt3 spawn = PlayerPosition(player);
  ASSERT_TRUE(WaitFor([&] { return player.ObjectOfType(kStall) != 0; })) << mServer->Log();
  EXPECT_LT(Across(player.mObjects.mObjects.at(player.ObjectOfType(kStall)).mPosition, spawn), kStallReach);
  // Trading at the stall shows its goods, leather armour among them.
  player.Target(2, player.ObjectOfType(kStall), 0);
  ASSERT_TRUE(WaitFor([&] {
    return player.Count(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorOpen) > 0;
  })) << mServer->Log();
  const std::vector<std::pair<ObjectID, uint32_t>> goods =
    VendorGoods(player.Last(UserMessages::eWindow, InteractMessages::eVendor, InteractMessages::eVendorInventory));
  const auto find = [&](ObjectID kind) {
    return std::find_if(goods.begin(), goods.end(), [&](const auto& entry) { return entry.first == kind; });
  };
  for (ObjectID wanted : {ObjectID(eWeapon, kPickaxe), ObjectID(eArmor, kLeatherJacket), ObjectID(eArmor, kLeatherBoots),
                          ObjectID(eAmmo, kBallRounds.Packed())})
    EXPECT_NE(find(wanted), goods.end()) << wanted.mType << " " << wanted.mID;
  // Nothing the stall sells, and nothing a player can carry to it, goes for nothing.
  const InteractMessages::ItemValueLists prices = Prices(player);
  const auto price = [&](ObjectID item) {
    if (item.mType == eAmmo)
    {
      const AmmoRef ammo = AmmoRef::FromPacked(item.mID);
      const size_t type = size_t(ammo.mType), subType = size_t(ammo.mSubType);
      return ammo.mType >= 0 && ammo.mSubType >= 0 && type < prices.mAmmo.size() && subType < prices.mAmmo[type].size()
               ? prices.mAmmo[type][subType]
               : 0.0f;
    }
    const std::vector<float>& list = prices.mFlat.at(size_t(item.mType));
    return item.mID < list.size() ? list[item.mID] : 0.0f;
  };
  for (const auto& [item, invID] : goods)
    EXPECT_GT(price(item), 0.0f) << "sold for nothing: " << int(item.mType) << " " << item.mID;
  for (int kind : {eMaterial, eProduct, eUsableItem, eWeapon, eArmor})
  {
    ASSERT_FALSE(prices.mFlat.at(size_t(kind)).empty()) << kind;
    for (uint32_t id = kind == eMaterial ? kFirstItemMaterial : 0; id < prices.mFlat.at(size_t(kind)).size(); ++id)
      EXPECT_GT(prices.mFlat.at(size_t(kind))[id], 0.0f) << "bought for nothing: " << kind << " " << id;
  }
  EXPECT_TRUE(WaitFor([&] {
    for (Fpt3 creature : CreatedNPCs(*player.mClient))
      if (Across(creature, spawn) < kCreatureReach)
        return true;
    return false;
  })) << mServer->Log();
  // Rounds thrown out of the inventory land in a crate.
  DropItemPacket drop;
  drop.mKind = eAmmo;
  drop.mAmmo = kBallRounds.Packed();
  drop.mCount = 10;
  player.Send(Encode(drop));
  EXPECT_TRUE(WaitFor([&] { return player.ObjectOfType(kCrate) != 0; })) << mServer->Log();
  EXPECT_TRUE(WaitFor([&] { return Kit(*player.mClient).mRounds[kBallRounds.Packed()] == 38u; })) << mServer->Log();
  // A deal at the stall: ten rounds sold at half their price and two bought back at the whole; the
  // stall pays the difference in money.
  const auto rounds = find(ObjectID(eAmmo, kBallRounds.Packed()));
  ASSERT_NE(rounds, goods.end());
  player.Send(Encode(VendorPacket{0, {0, Kit(*player.mClient).mRoundsInvID, 10.0f}, 0}));
  player.Send(Encode(VendorPacket{0, {1, rounds->second, 2.0f}, 0}));
  player.Send(Encode(VendorPacket{1, {}, 1}));
  EXPECT_TRUE(WaitFor([&] {
    Kit kit(*player.mClient);
    return kit.mStacks[{kMoney.mType, kMoney.mID}] == 10 * kRoundPrice / 2 - 2 * kRoundPrice &&
           kit.mRounds[kBallRounds.Packed()] == 30u;
  })) << mServer->Log();
  // The first quest starts with its greeting.
  EXPECT_TRUE(WaitFor([&] { return player.Count(UserMessages::eQuestEvents, GameMessages::eQuestSound) > 0; }))
    << mServer->Log();

  const std::string log = mServer->Log();
  for (const char* mod : {"Loading mod: base", "Loading mod: world"})
    EXPECT_NE(log.find(mod), std::string::npos) << mod << "\n" << log;
  // The shipped scripts build on the server without a word from the script compiler.
  for (const char* failure : {"Error: ", "MessageCallback", "Could not find", "Unable to find"})
  {
    EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
  }
}

} // namespace ServerDefaultContentProgramTests
