// World edits a player sends (message 5) as the user receives them: mining and placing terrain,
// cubes and power wires, with their texts, costs and what the other clients are told. The world
// is flat ground of material 5 ("Stone") below z = 0; the player stands at the origin.

#include "Server/Objects/ObjectTestWorld.h"
#include "Server/Players/Player.h"
#include "Server/Power/WiringManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Support/ClientActions.h"
#include "UserTestFixture.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace
{
// These are positions in the list of names that SetUp adds, counted from 0 for "Air"; a name
// inserted before them shifts both.
constexpr uint32_t kStone = 5;
constexpr uint32_t kCopper = 6;

// Runs a real user server on top of the object tests' world. Requests go straight into the user's
// Receive, so changes to world and inventory can be checked right after Send, while anything a
// client hears crosses the network and has to be polled for.
class UserEditsTest : public UserServerTest, protected TestObjectWorld
{
protected:
  void SetUp() override
  {
    StartWorld();
    for (const char* name : {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Copper Wire"})
    {
      auto* material = new MaterialData();
      material->mName = name;
      material->mEditorName = name;
      mMaterials.AddMaterial(material);
    }
    gMaterials = &mMaterials;
    // The rules are one shared instance; this copy lets TearDown undo whatever a test changes in
    // them.
    mRules = GameRules::Instance();
    // Material per unit of volume: a cube of edge 4 has volume 64 and costs 64 x 0.25 = 16.
    GameRules::Instance().mVoxelMiningScaler = 0.25f;
    // The manager takes a reference to the objects, so the world has to be started first.
    mWiring = std::make_unique<WiringManager>(*mObjects);
    gWiring = mWiring.get();
    Start("User Map Bandwidth=200000\n");
    gUsers = mUsers.get();
    mClient = &Connected();
    mUser = InGame(7);
    mPlayer = &mUsers->AddPlayer(std::make_unique<::Player>(7, 0));
    mPlayer->SetPosition(Fpt3(0, 0, 1));
    mUser->AttachPlayer(*mPlayer);
    // The second client has no player attached; it only shows what others are told about the
    // edits.
    mWatcher = &Connected();
    InGame(8);
  }
  // Takes things down in the reverse order of SetUp. Each global is cleared before what it points
  // to is destroyed, and the users go before the wiring and the world they act on.
  void TearDown() override
  {
    gUsers = nullptr;
    mUsers.reset();
    gWiring = nullptr;
    mWiring.reset();
    StopWorld();
    gMaterials = nullptr;
    GameRules::Instance() = mRules;
  }

  void Send(const PacketData& message)
  {
    // Receive works on a copy, so the caller's message stays as it was.
    PacketData copy = message;
    mUser->Receive(copy);
  }
  void Mine(float size, Ipt3 centre) { Send(ClientActions::Mine(centre, size)); }
  void Place(int32_t material, float size, Ipt3 centre) { Send(ClientActions::PlaceVoxels(material, centre, size)); }
  float Held(uint32_t material) const { return mPlayer->GetInventoryQuantity(ObjectID(eMaterial, material)); }

  // The console texts the client has received so far, after the network delivered them.
  std::vector<std::string> Texts(HeadlessClient& client, size_t count)
  {
    // `count` is the total since the client connected, not the number of new texts, so a test
    // raises it with each text it expects. When the wait runs out, the texts that did come are
    // returned.
    PollUntil([&] { return client.Count(UserMessages::eConsole) >= count; });
    return client.ConsoleTexts();
  }
  std::string LastFloatingText()
  {
    // Waits only until some floating text is there, then searches from the newest message back.
    // The result is empty if none came.
    PollUntil([&] { return mClient->Count(UserMessages::eHud, UserMessages::eFloatingText) > 0; });
    for (auto message = mClient->Messages().rbegin(); message != mClient->Messages().rend(); ++message)
      if ((*message)[0] == UserMessages::eHud && (*message)[1] == UserMessages::eFloatingText)
      {
        PacketData reader(message->data(), uint32_t(message->size()));
        // Skips the message id and sub-type bytes that were matched above.
        reader.mPosition = 2;
        return reader.GetString();
      }
    return {};
  }

  MaterialManager mMaterials;
  GameRules mRules;
  std::unique_ptr<WiringManager> mWiring;
  HeadlessClient* mClient = nullptr;
  HeadlessClient* mWatcher = nullptr;
  User* mUser = nullptr;
  ::Player* mPlayer = nullptr;
};
} // namespace

TEST_F(UserEditsTest, MiningRemovesTheGroundCreditsItAndWakesWhatStoodOnIt)
{
  Object* crate = TestObjectWorld::Place("plain", Fpt3(3, 0, 0.5f));
  // The crate has to come to rest first, or finding it moving after the dig would prove nothing.
  Simulate(0.5f);
  ASSERT_FALSE(crate->mMoving);
  float endurance = mPlayer->mEndurance;

  Mine(2.0f, Ipt3(3, 0, -2));
  EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(3, 0, -2)), 0u);
  EXPECT_TRUE(crate->mMoving) << "the ground under it went";
  EXPECT_GT(Held(kStone), 0.0f);
  EXPECT_LT(mPlayer->mEndurance, endurance);
  EXPECT_GT(mPlayer->mRoundStats.mVoxelsMined, 0);
  // Both percent signs are expected in the received text: this is a plain comparison, with no
  // formatting that would turn them into one.
  EXPECT_EQ(LastFloatingText(), "Stone:100%%\n");
}

// Every refused request leaves world, inventory and endurance as they were.
TEST_F(UserEditsTest, RefusedMiningChangesNothing)
{
  struct Case
  {
    const char* what;
    std::function<void()> prepare;
    Ipt3 centre;
    std::string text;
  };
  // Each case spoils one condition just before its request; the end of the loop body puts all of
  // them back, so the cases don't depend on each other. An empty text means that no message is
  // checked.
  const Case cases[] = {
    {"too hard", [&] { const_cast<MaterialData*>(mMaterials.GetMaterial(kStone))->mMiningLevel = 2; }, Ipt3(0, 0, -4),
     "Stone is too hard to mine by hand. Requires level 2 or higher pickaxe to be equipped"},
    {"too tired", [&] { mPlayer->mEndurance = 0.01f; }, Ipt3(0, 0, -4), ""},
    {"out of reach", [] {}, Ipt3(100, 0, -4), ""},
    {"outside the world", [&] { mMap.mBoundsMin.mZ = -6; }, Ipt3(0, 0, -4), ""},
    {"dead", [&] { mPlayer->mAlive = false; }, Ipt3(0, 0, -4), ""},
  };
  // Counts the texts expected so far, since the client keeps those of earlier cases.
  size_t texts = 0;
  for (const Case& c : cases)
  {
    c.prepare();
    // Read after the preparation, because the "too tired" case lowers the endurance itself.
    float endurance = mPlayer->mEndurance;
    Mine(2.0f, c.centre);
    EXPECT_EQ(mVoxels.GetVoxelAt(c.centre), kStone) << c.what;
    EXPECT_EQ(Held(kStone), 0.0f) << c.what;
    EXPECT_EQ(mPlayer->mEndurance, endurance) << c.what;
    if (!c.text.empty())
    {
      EXPECT_EQ(Texts(*mClient, ++texts).back(), c.text) << c.what;
    }
    const_cast<MaterialData*>(mMaterials.GetMaterial(kStone))->mMiningLevel = 0;
    mPlayer->mEndurance = Player::kMaxVital;
    mPlayer->mAlive = true;
    mMap.mBoundsMin.mZ = -128;
  }
}

// Follows one stock of stone through the requests: nothing, then 0.5, then 0.5 + need. The two
// requests refused for lack of stone and the one blocked by the player take nothing, so the single
// success leaves 0.5.
TEST_F(UserEditsTest, PlacingCostsMaterialAndIsRefusedWhenShortOrBlocked)
{
  const std::string prefix = "Insufficient Stone for placement. Have 0, need ";
  Place(kStone, 2.0f, Ipt3(10, 0, 6));
  std::string text = Texts(*mClient, 1).back();
  ASSERT_EQ(text.substr(0, prefix.size()), prefix);
  // The cost is read from the message and not fixed here. The conversion stops at the full stop
  // that ends the sentence.
  float need = std::stof(text.substr(prefix.size()));
  // The next request is made with 0.5 in hand and must still fall short.
  ASSERT_GT(need, 0.5f);
  mPlayer->ChangeInventory(ObjectID(eMaterial, kStone), 0.5f);
  Place(kStone, 2.0f, Ipt3(10, 0, 6));
  EXPECT_EQ(Texts(*mClient, 2).back(), "Insufficient Stone for placement. Have 0.5, need " + FloatToTrimmedString(need, 2) + ".");
  EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(10, 0, 6)), 0u);

  mPlayer->ChangeInventory(ObjectID(eMaterial, kStone), need);
  Place(kStone, 2.0f, Ipt3(0, 0, 2));
  EXPECT_EQ(Texts(*mClient, 3).back(), "Can not place material: Player is in the way.");
  Place(kStone, 2.0f, Ipt3(10, 0, 6));
  EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(10, 0, 6)), kStone);
  EXPECT_FLOAT_EQ(Held(kStone), 0.5f);
  EXPECT_EQ(LastFloatingText(), FloatToTrimmedString(need, 1));
  // Material 0 is air. The spot is empty already, so the request has nothing to change or to
  // charge.
  Place(0, 2.0f, Ipt3(10, 0, 16));
  EXPECT_FLOAT_EQ(Held(kStone), 0.5f) << "air fills nothing";
}

TEST_F(UserEditsTest, CubesAreChargedByVolumeAndEveryoneHearsOfThem)
{
  mPlayer->ChangeInventory(ObjectID(eMaterial, kStone), 100.0f);
  CubesPacket cube{false, int32_t(kStone), 4.0f, Fpt3(20, 0, 10), Ipt3()};
  // The volume is 4 x 4 x 4 = 64, the cost 64 x 0.25 = 16, and 84 of the 100 units remain.
  Send(Encode(eAddCubes, cube));
  EXPECT_TRUE(mCubes.IsSolid(Fpt3(20, 0, 10), 4.0f));
  EXPECT_FLOAT_EQ(Held(kStone), 100.0f - 64.0f * 0.25f);
  Send(Encode(eAddCubes, cube));
  EXPECT_FLOAT_EQ(Held(kStone), 84.0f) << "the same cube again costs nothing";
  // Two messages, although the second request changed nothing: the repeated cube is announced as
  // well, just not charged.
  ASSERT_TRUE(PollUntil([&] { return mWatcher->Count(UserMessages::ePlacedCubes, UserMessages::eCubesAdded) == 2; }));

  Send(Encode(eRemoveCubes, cube));
  EXPECT_FALSE(mCubes.IsSolid(Fpt3(20, 0, 10), 4.0f));
  EXPECT_FLOAT_EQ(Held(kStone), 100.0f) << "its volume is refunded";
  ASSERT_TRUE(PollUntil([&] { return mWatcher->Count(UserMessages::ePlacedCubes, UserMessages::eCubesRemoved) == 1; }));

  // The last field counts steps beyond the first cube, so 16, 15, 15 means 17 x 16 x 16 = 4352
  // cubes, just over the limit of 4096.
  CubesPacket tooMany{true, int32_t(kStone), 0.25f, Fpt3(20, 0, 10), Ipt3(16, 15, 15)};
  Send(Encode(eAddCubes, tooMany));
  EXPECT_EQ(Texts(*mClient, 1).back(),
            "Attempted to place 4352 blocks. Limit is 4096. Please use a larger block size instead.");
  Send(Encode(eAddCubes, CubesPacket{false, int32_t(kStone), 4.0f, Fpt3(0, 0, 2), Ipt3()}));
  EXPECT_EQ(Texts(*mClient, 2).back(), "Player is in the way of placing this cube");
  // Two more refusals that must cost nothing: a material number beyond the seven that exist, and a
  // cube centred at x = 8191 whose edge of 4 reaches to 8193.
  Send(Encode(eAddCubes, CubesPacket{false, 300, 4.0f, Fpt3(20, 0, 10), Ipt3()}));
  Send(Encode(eAddCubes, CubesPacket{false, int32_t(kStone), 4.0f, Fpt3(8191, 0, 10), Ipt3()}));
  EXPECT_FLOAT_EQ(Held(kStone), 100.0f);
}

TEST_F(UserEditsTest, WiresJoinNetworksAndCuttingRefundsTheSegment)
{
  // The flag belongs to the type's data, so it covers the objects placed below. "plain" is left
  // out and serves as the object that carries no power.
  for (const char* type : {"generator", "furnace", "battery"})
    const_cast<ObjectData*>(mObjects->GetObjectData(Type(type)))->mPowerSink = true;
  Object* generator = TestObjectWorld::Place("generator", Fpt3(-10, 0, 0.5f));
  Object* furnace = TestObjectWorld::Place("furnace", Fpt3(0, 10, 0.5f));
  Object* battery = TestObjectWorld::Place("battery", Fpt3(10, 0, 0.5f));
  Object* plain = TestObjectWorld::Place("plain", Fpt3(0, -10, 0.5f));

  mPlayer->ChangeInventory(ObjectID(eMaterial, kCopper), 1.0f);
  // Wire costs 0.1 copper per unit of length: 25 units need 2.5, and the player has 1.0.
  Send(Encode(WireConnectPacket{Fpt3(0, 0, 0), generator->mID, Fpt3(25, 0, 0), furnace->mID}));
  EXPECT_EQ(Texts(*mClient, 1).back(), "Insufficent Copper Wire. Need: 2.5, Have: 1.0");
  EXPECT_TRUE(mWiring->Wires().empty());

  mPlayer->ChangeInventory(ObjectID(eMaterial, kCopper), 9.0f);
  // Generator to furnace and furnace to battery are each sqrt(200), about 14.14 units long, and
  // cost about 1.41 copper. The furnace is the only link between the other two.
  Send(Encode(WireConnectPacket{Fpt3(-10, 0, 0), generator->mID, Fpt3(0, 10, 0), furnace->mID}));
  Send(Encode(WireConnectPacket{Fpt3(0, 10, 0), furnace->mID, Fpt3(10, 0, 0), battery->mID}));
  Send(Encode(WireConnectPacket{Fpt3(0, -10, 0), plain->mID, Fpt3(10, 0, 0), battery->mID}));
  ASSERT_EQ(mWiring->Wires().size(), 2u) << "an object that carries no power takes no wire";
  ASSERT_NE(generator->mNetwork, nullptr);
  EXPECT_EQ(generator->mNetwork, furnace->mNetwork);
  EXPECT_EQ(furnace->mNetwork, battery->mNetwork);
  float copper = Held(kCopper);
  ASSERT_TRUE(PollUntil([&] { return mWatcher->Count(ObjectMessages::kObjectMessage, ObjectMessages::eWireAdded) >= 2; }));

  // Disconnecting the middle object splits the network in three, though both wires stay.
  // Connecting it again has to merge all three.
  furnace->SetPowerDisconnect(true);
  EXPECT_NE(generator->mNetwork, furnace->mNetwork);
  EXPECT_NE(battery->mNetwork, furnace->mNetwork);
  EXPECT_NE(generator->mNetwork, battery->mNetwork);
  furnace->SetPowerDisconnect(false);
  EXPECT_EQ(generator->mNetwork, battery->mNetwork);
  EXPECT_EQ(furnace->mNetwork, battery->mNetwork);

  // The battery has a single wire, the one from the furnace.
  int32_t second = battery->mWires.front()->mID;
  // A wire of two points has one segment, index 0, so 1 and -1 lie just outside on either side.
  Send(Encode(WireRemovePacket{second, 1}));
  Send(Encode(WireRemovePacket{second, -1}));
  EXPECT_EQ(mWiring->Wires().size(), 2u) << "segments outside the wire are ignored";
  Send(Encode(WireRemovePacket{second, 0}));
  EXPECT_EQ(mWiring->Wires().size(), 1u);
  // The refund equals the price paid for the segment: 0.1 x 14.14, about 1.41 copper.
  EXPECT_NEAR(Held(kCopper), copper + 0.1f * std::sqrt(200.0f), 1e-4f);
  EXPECT_EQ(generator->mNetwork, furnace->mNetwork);
  EXPECT_NE(furnace->mNetwork, battery->mNetwork);
  ASSERT_TRUE(PollUntil([&] { return mWatcher->Count(ObjectMessages::kObjectMessage, ObjectMessages::eWireRemoved) == 1; }));
}

TEST_F(UserEditsTest, WiresFromAFreeEndContinueAndJoinTheWire)
{
  mPlayer->ChangeInventory(ObjectID(eMaterial, kCopper), 100.0f);
  // Object id 0 stands for no object: both ends hang free in the air and can be continued.
  Send(Encode(WireConnectPacket{Fpt3(0, 0, 5), 0, Fpt3(10, 0, 5), 0}));
  // Starts where the first wire ends, so that wire grows to three points and no second one is
  // made.
  Send(Encode(WireConnectPacket{Fpt3(10, 0, 5), 0, Fpt3(10, 10, 5), 0}));
  ASSERT_EQ(mWiring->Wires().size(), 1u);
  EXPECT_EQ(mWiring->Wires().front()->mPoints.size(), 3u);
  Send(Encode(WireConnectPacket{Fpt3(30, 0, 5), 0, Fpt3(40, 0, 5), 0}));
  ASSERT_EQ(mWiring->Wires().size(), 2u);
  float copper = Held(kCopper);
  // Links the first points of a wire of three points and a wire of two. Points can only run on
  // from an end to a start, so one wire is turned round; the result has 3 + 2 = 5 points, and the
  // new stretch of 30 units costs 3.0.
  Send(Encode(WireConnectPacket{Fpt3(0, 0, 5), 0, Fpt3(30, 0, 5), 0}));
  ASSERT_EQ(mWiring->Wires().size(), 1u) << "first points of both: one is reversed and they join";
  EXPECT_EQ(mWiring->Wires().front()->mPoints.size(), 5u);
  EXPECT_NEAR(Held(kCopper), copper - 3.0f, 1e-4f);
  copper = Held(kCopper);
  const std::vector<Fpt3>& points = mWiring->Wires().front()->mPoints;
  // Points 1 and 2 of five are neighbours inside the wire, and neither is a free end to continue
  // from.
  Send(Encode(WireConnectPacket{points[1], 0, points[2], 0}));
  EXPECT_EQ(Held(kCopper), copper) << "between two points of the middle nothing changes and nothing is paid";
}

// Two wires whose free ends nearly meet: a wire drawn from the first wire's start to a point by
// both ends is matched at both ends by the first wire, then the second wire's start, closer to
// the drawn point, takes the match: the two wires join along the drawn stretch, the first one
// turned round.
TEST_F(UserEditsTest, ALaterWireEndCloserToTheDrawnPointIsTheOneJoined)
{
  // Loads the two wires from a section written by hand, which sets their ends 0.1 apart without a
  // connect request that might join them. The section is a count, then per wire its id, two
  // further integers, the number of points and the points.
  PacketData section;
  section.AddInt(2);
  for (const auto& [id, from, to] :
       {std::tuple{1, Fpt3(0, 0, 5), Fpt3(10, 0, 5)}, {2, Fpt3(10.1f, 0, 5), Fpt3(20, 0, 5)}})
  {
    for (int32_t field : {id, 0, 0})
      section.AddInt(field);
    section.AddUInt(2);
    section.AddFpt3(from);
    section.AddFpt3(to);
  }
  section.mPosition = 0;
  ASSERT_EQ(mWiring->Load(section), 0);
  mPlayer->ChangeInventory(ObjectID(eMaterial, kCopper), 100.0f);

  // The drawn end at x = 10.08 is 0.08 from the first wire's end at 10 and 0.02 from the second
  // wire's start at 10.1, so the second one wins.
  Send(Encode(WireConnectPacket{Fpt3(0, 0, 5), 0, Fpt3(10.08f, 0, 5), 0}));
  ASSERT_EQ(mWiring->Wires().size(), 1u) << "the second wire joined the first";
  EXPECT_EQ(mWiring->Wires().front()->mID, 1);
  // The first wire's points come reversed, followed by the second wire's. The drawn 10.08 is not
  // kept: the stretch runs to the existing point at 10.1.
  EXPECT_EQ(mWiring->Wires().front()->mPoints,
            (std::vector<Fpt3>{Fpt3(10, 0, 5), Fpt3(0, 0, 5), Fpt3(10.1f, 0, 5), Fpt3(20, 0, 5)}));
  // Joining uses up the second wire, and the clients are told of its removal.
  ASSERT_TRUE(
    PollUntil([&] { return mWatcher->Count(ObjectMessages::kObjectMessage, ObjectMessages::eWireRemoved) == 1; }));
}

TEST_F(UserEditsTest, WiringSectionRoundTripsAndDamageKeepsNothing)
{
  for (const char* type : {"generator", "battery"})
    const_cast<ObjectData*>(mObjects->GetObjectData(Type(type)))->mPowerSink = true;
  Object* generator = TestObjectWorld::Place("generator", Fpt3(-10, 0, 0.5f));
  Object* battery = TestObjectWorld::Place("battery", Fpt3(10, 0, 0.5f));
  mPlayer->ChangeInventory(ObjectID(eMaterial, kCopper), 100.0f);
  // The first two requests share the free point (0, 0, 9) and become one wire from generator to
  // battery. The third makes a loose wire, so the section holds two.
  Send(Encode(WireConnectPacket{Fpt3(-10, 0, 0), generator->mID, Fpt3(0, 0, 9), 0}));
  Send(Encode(WireConnectPacket{Fpt3(0, 0, 9), 0, Fpt3(10, 0, 0), battery->mID}));
  Send(Encode(WireConnectPacket{Fpt3(0, 30, 0), 0, Fpt3(0, 40, 0), 0}));
  PacketData saved;
  mWiring->Save(saved);

  WiringManager loaded(*mObjects);
  // Both objects leave the first manager's networks, so the networks checked after loading can
  // only come from the second manager.
  generator->mNetwork->RemoveObject(*generator);
  battery->mNetwork->RemoveObject(*battery);
  gWiring = &loaded;
  PacketData reader = saved;
  reader.mPosition = 0;
  ASSERT_EQ(loaded.Load(reader), 0);
  PacketData again;
  loaded.Save(again);
  EXPECT_EQ(again.mData, saved.mData);
  EXPECT_EQ(generator->mNetwork, battery->mNetwork);
  EXPECT_EQ(&generator->mNetwork->Manager(), &loaded);

  // Cuts the last five bytes off, which leaves the final point incomplete.
  PacketData damaged(saved.mData.data(), uint32_t(saved.mData.size() - 5));
  EXPECT_EQ(loaded.Load(damaged), -1);
  EXPECT_EQ(loaded.Wires().size(), 2u) << "a damaged section changes nothing";
  PacketData records;
  // Three records that all carry id 5, the last with a single point. A successful load replaces
  // the wires held before, so two remain and not four.
  records.AddInt(3);
  for (uint32_t points : {2u, 2u, 1u})
  {
    for (int32_t field : {5, 0, 0})
      records.AddInt(field);
    records.AddUInt(points);
    for (uint32_t i = 0; i < points; ++i)
      records.AddFpt3(Fpt3(float(i), 0, 0));
  }
  records.mPosition = 0;
  ASSERT_EQ(loaded.Load(records), 0);
  ASSERT_EQ(loaded.Wires().size(), 2u) << "a wire of one point is dropped";
  EXPECT_NE(loaded.Wires()[0]->mID, loaded.Wires()[1]->mID) << "a taken id is replaced";
  // `loaded` is a local variable; the global has to point back to the fixture's manager before it
  // goes.
  gWiring = mWiring.get();
}

// A pickaxe's "Mining" trait sets the level a material needs and divides the endurance cost; it
// wears with use, and a broken one is told and leaves the player mining by hand.
TEST_F(UserEditsTest, APickaxeMinesHarderGroundAndWearsUntilItBreaks)
{
  WeaponManager weapons;
  auto* pickaxe = new WeaponData();
  pickaxe->mName = pickaxe->mEditorName = "Pickaxe";
  // Level 2 and a divisor of 2.0: enough for the stone made level 2 below, at half the endurance.
  pickaxe->AddTrait("mining", 2, 2.0f);
  pickaxe->mDurability = 0.01f;
  weapons.AddWeapon(pickaxe);
  gWeapons = &weapons;
  GameRules::Instance().mPlayerMiningRate = 0.1f;
  GameRules::Instance().mPlayerMiningDurabilityRate = 1.0f;
  const_cast<MaterialData*>(mMaterials.GetMaterial(kStone))->mMiningLevel = 2;
  mPlayer->AddWeapon(0, 1.0f);
  // The selection holds the inventory id, not the position in the weapon list.
  mPlayer->mSelectedWeapon = mPlayer->mWeapons.back().mInvID;

  Mine(2.0f, Ipt3(0, 0, -4));
  EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(0, 0, -4)), 0u);
  // Turns the stone credited back into volume with the fixture's scaler of 0.25. With 2.0 units
  // held, 8 were mined: that costs 8 x 0.1 / 2 = 0.4 endurance and 8 x 0.01 = 0.08 condition.
  float mined = Held(kStone) / 0.25f;
  ASSERT_GT(mined, 0.0f);
  EXPECT_NEAR(mPlayer->mEndurance, Player::kMaxVital - mined * 0.1f / 2.0f, 1e-3f);
  EXPECT_NEAR(mPlayer->mWeapons.back().mCondition, 1.0f - mined * 0.01f, 1e-4f);

  // So little condition is left that this dig breaks the pickaxe. The player is then judged as
  // mining by hand, so the refusal follows the news of the break and the ground stays.
  mPlayer->mWeapons.back().mCondition = 0.001f;
  Mine(2.0f, Ipt3(0, 8, -4));
  std::vector<std::string> texts = Texts(*mClient, 2);
  EXPECT_EQ(texts[texts.size() - 2], "Pickaxe has broken");
  EXPECT_EQ(texts.back(), "Stone is too hard to mine by hand. Requires level 2 or higher pickaxe to be equipped");
  EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(0, 8, -4)), kStone);
  // The manager is local to this test and TearDown does not reset this global.
  gWeapons = nullptr;
}
