// The in-game messages as the connection applies them: the local player, other players, their
// shots, the inventory, NPCs, windows and quests, and what bad input from the server changes
// (nothing, with a log line).
#include "Support/ClientConnectionFixture.h"

#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Sound/MusicManager.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <cmath>
#include <limits>

namespace
{
using namespace GameMessages;

// Feeds encoded server messages to a client connection and checks what they change in the game
// state. The connection's handlers reach the player, the entities, the NPCs and the content lists
// through globals, so the fixture points those at its own members before a test and clears them
// afterwards. A test builds a message, hands it to Receive, and then reads the state, the log, the
// console or the bytes that reached the test server. Bad input is sent beside good input to show
// that it leaves the state as it was. Tests that expect an answer on the wire call Join first and
// count from the messages already received.
class GameStateMessagesTest : public ConnectionFixture
{
protected:
  GameStateMessagesTest()
  {
    gLocalPlayer = &mPlayer;
    gEntities = &mEntities;
    gClientNPCs = &mNPCList;
    gNPCs = &mNPCTypes;
    gQuests = &mQuests;
    // The first type added gets ID 0, which is why CreateNPC defaults to type 0 and type 5 is
    // unknown. The model name is one that cannot be opened, so creating a wolf logs a model error
    // and still yields an NPC.
    auto* wolf = new NPCData();
    wolf->mEditorName = "wolf";
    wolf->mModelName = "no such model";
    mNPCTypes.AddNPC(wolf);
    // The only weapon type, so it has ID 0; the inventory tests use 0 for a known weapon and 7 for
    // an unknown one.
    auto* rifle = new WeaponData();
    rifle->mEditorName = "rifle";
    rifle->mAttacks.Add(std::make_unique<ProjectileAttack>());
    mWeapons.AddWeapon(rifle);
    // Content for the inventory's items and rounds: materials 0 to 3, ammunition 1:2.
    for (int i = 0; i < 4; ++i)
      mMaterials.AddMaterial(new MaterialData());
    // Two ammunition types and three subtypes make 1:2 the highest valid pair, since both indices
    // count from 0. A reference such as 1:9 has a valid type and a subtype out of range.
    for (int i = 0; i < 2; ++i)
      mWeapons.AddAmmo(new AmmoData());
    for (int i = 0; i < 3; ++i)
      mWeapons.AddAmmoSubType(new AmmoSubType());
    // The hooks record effects instead of playing them, so a test can count impacts and fire
    // poses. They are bound to this fixture, and it must outlive any message that triggers them.
    mConnection.mHooks.mImpact = Callback<void(Fpt3, bool, int32_t)>::Bind<&GameStateMessagesTest::OnImpact>(this);
    mConnection.mHooks.mFirePose = Callback<void(Entity&)>::Bind<&GameStateMessagesTest::OnFirePose>(this);
  }
  ~GameStateMessagesTest() override
  {
    // Each test gets a new fixture, so the globals must not keep pointing at the members of the
    // one being destroyed.
    gLocalPlayer = nullptr;
    gEntities = nullptr;
    gClientNPCs = nullptr;
    gNPCs = nullptr;
    gQuests = nullptr;
  }

  void OnImpact(Fpt3 point, bool flesh, int32_t material) { mImpacts.push_back({point, flesh, material}); }
  void OnFirePose(Entity&) { ++mFirePoses; }

  // Goes through the encoded message and the connection, not straight into the NPC list, so a
  // refused type or position is refused here too. Callers must look the NPC up to learn whether it
  // was created.
  void CreateNPC(uint32_t id, uint32_t type = 0, Fpt3 position = Fpt3(10, 10, 10))
  {
    NPCMessages::Create create;
    create.mID = id;
    create.mType = type;
    create.mPosition = position;
    Receive(NPCMessages::Encode(create));
  }

  struct Impact
  {
    Fpt3 mPoint;
    bool mFlesh = false;
    int32_t mMaterial = 0;
  };

  LocalPlayer mPlayer;
  EntityManager mEntities;
  ClientNPCManager mNPCList;
  NPCManager mNPCTypes;
  QuestManager mQuests;
  std::vector<Impact> mImpacts;
  int mFirePoses = 0;
};

// One correction: how far the server moves the player from the origin, and the movement hold time
// before and after it arrives.
struct CorrectionCase
{
  float mDistance;
  float mTimerBefore;
  float mTimerAfter;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class CorrectionTest : public GameStateMessagesTest, public testing::WithParamInterface<CorrectionCase>
{
};

TEST_P(CorrectionTest, FarCorrectionsHoldTheControllerAndAreAcknowledged)
{
  Join();
  // Counted after Join, so that only the acknowledgement of the correction is expected on top of
  // whatever joining sent.
  size_t sent = mServer.mReceived.size();
  // The distance is measured from where the player stands, so the start is put at the origin and
  // the x of the correction becomes the whole distance.
  mPlayer.SetPosition(Fpt3());
  mPlayer.Movement().mHoldTime = GetParam().mTimerBefore;
  Receive(UserMessages::PositionCorrection({Fpt3(GetParam().mDistance, 0, 0), Fpt3(1, 2, 3), 0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(mPlayer.Movement().mHoldTime, GetParam().mTimerAfter);
  EXPECT_EQ(mPlayer.mPosition, Fpt3(GetParam().mDistance, 0, 0));
  EXPECT_EQ(mPlayer.mVelocity, Fpt3(1, 2, 3));
  EXPECT_FLOAT_EQ(mPlayer.mYaw, 0.5f);
  // The acknowledgement is due for near corrections as well as far ones; only the hold time
  // depends on the distance.
  ASSERT_TRUE(ServerHas(sent + 1));
  EXPECT_EQ(mServer.mReceived.back(), (std::vector<uint8_t>{0x0B, 0x00}));
}

// A move of 150 leaves the timer alone, whether it is 0 or 0.7. A move of 250 raises 0 to 1.5 but
// leaves 2.0 as it is, so a far correction lengthens a hold and does not shorten one already
// running.
INSTANTIATE_TEST_SUITE_P(Distances, CorrectionTest,
                         testing::Values(CorrectionCase{150, 0, 0}, CorrectionCase{250, 0, 1.5f},
                                         CorrectionCase{250, 2.0f, 2.0f}, CorrectionCase{150, 0.7f, 0.7f}));

TEST_F(GameStateMessagesTest, LocalPlayerTakesVitalsExperienceLifeAndParty)
{
  // The numbers come in pairs of a value and its change per second; health is 90 and falls by 2 a
  // second.
  Receive(UserMessages::VitalsMessage({90, -2, 80, 0, 70, 0, 60, 0}));
  Receive(UserMessages::Experience(12.5f, 4));
  Receive(PlayerMessages::PartyId(9));
  Receive(PlayerMessages::LifeState(false, 3, 10, 1));
  EXPECT_FLOAT_EQ(mPlayer.mVitals.mHealth, 90);
  EXPECT_FLOAT_EQ(mPlayer.mExperience, 12.5f);
  EXPECT_EQ(mPlayer.mLevel, 4);
  EXPECT_EQ(mPlayer.mPartyId, 9);
  EXPECT_FALSE(mPlayer.mAlive);
  EXPECT_EQ(mPlayer.mControls.mInputBlock, 1);
  EXPECT_TRUE(mConnection.mWindows.mRespawnShown);
  Receive(PlayerMessages::LifeState(true, 0, 0, 0));
  EXPECT_TRUE(mPlayer.mAlive);
  EXPECT_EQ(mPlayer.mControls.mInputBlock, 0);
  // Half a second at -2 a second takes 1 from the health: 90 - 2 * 0.5 = 89.
  mPlayer.Calc(0.5f);
  EXPECT_FLOAT_EQ(mPlayer.mVitals.mHealth, 89);
}

TEST_F(GameStateMessagesTest, InventoryFollowsTheItemRules)
{
  WeaponObject rifle;
  // Type 0 is the fixture's rifle. The type says what the object is, while mInvID names this one
  // piece in the inventory and is what later updates and removals refer to.
  rifle.mTypeID.mID = 0;
  rifle.mInvID = 5;
  Receive(PlayerMessages::WeaponItem(rifle));
  AmmoObject rounds;
  // The ammunition type and subtype travel packed into the single type ID.
  rounds.mTypeID.mID = AmmoRef(1, 2).Packed();
  rounds.mInvID = 6;
  rounds.mCount = 30;
  Receive(PlayerMessages::AmmoItem(rounds));
  InventoryObject wood(eMaterial);
  wood.mTypeID.mID = 3;
  wood.mInvID = 7;
  wood.mCount = 4;
  Receive(PlayerMessages::Item(wood));
  ASSERT_EQ(mPlayer.mInventory.mWeapons.size(), 1u);
  ASSERT_EQ(mPlayer.mInventory.mAmmoStacks.size(), 1u);
  EXPECT_FLOAT_EQ(mPlayer.mInventory.GetItemAmount(ObjectID(eMaterial, 3)), 4);

  // Ammunition count 0 clears its selection; amount 0.0005 removes an item.
  mPlayer.mInventory.mChosenAmmo = AmmoRef(1, 2);
  rounds.mCount = 0;
  Receive(PlayerMessages::AmmoItem(rounds));
  EXPECT_TRUE(mPlayer.mInventory.mAmmoStacks.empty());
  EXPECT_EQ(mPlayer.mInventory.mChosenAmmo, AmmoRef());
  // Amounts are floats, so a remainder this close to zero counts as none and the entry goes away
  // instead of staying as a nearly empty one.
  wood.mCount = 0.0005f;
  Receive(PlayerMessages::Item(wood));
  EXPECT_TRUE(mPlayer.mInventory.mItems.empty());

  rifle.mAmmoCount = 9;
  Receive(PlayerMessages::WeaponUpdate(rifle));
  EXPECT_EQ(mPlayer.mInventory.mWeapons[0].mAmmoCount, 9u);
  // No carried weapon has this inventory ID, so the update finds nothing to change and only logs.
  rifle.mInvID = 99;
  Receive(PlayerMessages::WeaponUpdate(rifle));
  EXPECT_TRUE(mLog.Contains("Attempted to remove invalid weapon: 99"));
  // Removal goes by inventory ID alone: 5 is the rifle, though the message does not say that it is
  // a weapon.
  Receive(PlayerMessages::ItemRemoved(5));
  EXPECT_TRUE(mPlayer.mInventory.mWeapons.empty());
}

// A repeated life state changes nothing: a dead player stays blocked, a living one free.
TEST_F(GameStateMessagesTest, OnlyAChangeOfLifeMovesTheInputBlock)
{
  int died = 0, respawned = 0;
  // The lambda captures nothing, so it can serve as a plain function pointer; the counter reaches
  // it through the context pointer given to the callback.
  auto count = [](void* counter) { ++*static_cast<int*>(counter); };
  mConnection.mHooks.mDied = Callback<void()>(&died, count);
  mConnection.mHooks.mRespawned = Callback<void()>(&respawned, count);
  // The player starts alive, so this first message is already a repeat and must not count as a
  // respawn.
  Receive(PlayerMessages::LifeState(true, 0, 0, 0));
  EXPECT_EQ(mPlayer.mControls.mInputBlock, 0);
  EXPECT_EQ(respawned, 0);
  Receive(PlayerMessages::LifeState(false, 3, 10, 1));
  // If the block were raised for each message and not for each change, it would stand at 2 here,
  // and the single respawn would leave the player blocked.
  Receive(PlayerMessages::LifeState(false, 3, 10, 1));
  EXPECT_EQ(mPlayer.mControls.mInputBlock, 1);
  EXPECT_EQ(died, 1);
  Receive(PlayerMessages::LifeState(true, 0, 0, 0));
  Receive(PlayerMessages::LifeState(true, 0, 0, 0));
  EXPECT_EQ(mPlayer.mControls.mInputBlock, 0);
  EXPECT_EQ(respawned, 1);
}

TEST_F(GameStateMessagesTest, OrdersWithValuesThatAreNotNumbersAreDropped)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  mPlayer.Movement().mHoldTime = 0.0f;
  const Fpt3 before = mPlayer.mPosition;
  Receive(UserMessages::PositionCorrection({Fpt3(nan, 0, 0), Fpt3(), 0, 0}));
  // The position is finite and only the velocity is not, yet the position must stay too: one bad
  // value rejects the whole order.
  Receive(UserMessages::PositionCorrection({Fpt3(1, 2, 3), Fpt3(0, inf, 0), 0, 0}));
  EXPECT_EQ(mPlayer.mPosition, before);
  // Health itself is a valid 50 here; it stays at 100 because the NaN beside it drops the message.
  Receive(UserMessages::VitalsMessage({50, nan, 50, 0, 50, 0, 50, 0}));
  EXPECT_EQ(mPlayer.mVitals.mHealth, 100.0f);
  Receive(UserMessages::Experience(inf, 3));
  EXPECT_EQ(mPlayer.mLevel, 0);
  // Either wording will do, and one match satisfies the check, so it is the unchanged values above
  // that show each order was dropped.
  EXPECT_TRUE(mLog.Contains("malformed") || mLog.Contains("not a number"));
  // A finite correction: the yaw comes back within -pi..pi, the pitch within the vertical.
  Receive(UserMessages::PositionCorrection({Fpt3(1, 2, 3), Fpt3(), 7.0f, -4.0f}));
  EXPECT_NEAR(mPlayer.mYaw, 7.0f - 6.2831855f, 1e-5f);
  EXPECT_NEAR(mPlayer.mPitch, -1.5707964f, 1e-6f);
}

// Names the content does not know are logged and not kept.
TEST_F(GameStateMessagesTest, InventoryItemsOfUnknownTypesAreNotKept)
{
  InventoryObject item(eMaterial);
  item.mTypeID.mID = 40;
  item.mInvID = 1;
  item.mCount = 2;
  Receive(PlayerMessages::Item(item));
  // Weapon type 0 does exist, but an object of that class sent as a plain item must not land among
  // the items.
  item.mTypeID = ObjectID(eWeapon, 0);
  Receive(PlayerMessages::Item(item));
  AmmoObject rounds;
  // Type 1 is known and subtype 9 is not, so both halves of the reference have to be checked.
  rounds.mTypeID.mID = AmmoRef(1, 9).Packed();
  rounds.mCount = 5;
  Receive(PlayerMessages::AmmoItem(rounds));
  ArmorObject armor;
  armor.mTypeID.mID = 3;
  Receive(PlayerMessages::ArmorItem(armor));
  EXPECT_TRUE(mPlayer.mInventory.mItems.empty());
  EXPECT_TRUE(mPlayer.mInventory.mAmmoStacks.empty());
  EXPECT_TRUE(mPlayer.mInventory.mArmorPieces.empty());
  EXPECT_TRUE(mLog.Contains("unknown item 0/40"));
  EXPECT_TRUE(mLog.Contains("unknown ammunition 1:9"));
  EXPECT_TRUE(mLog.Contains("unknown armor type 3"));
}

// The server asks to hear of window events (15/2), and no longer (15/3); the glass closing reports
// event 0 once per request.
TEST_F(GameStateMessagesTest, WindowEventsAreReportedAsOftenAsRequested)
{
  Join();
  // The player reports events through its own send callback, which has to lead to the connection
  // before anything can reach the server.
  mPlayer.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
  // Requests are kept as a list with duplicates: 0, 0, 5. Closing the window therefore sends two
  // identical reports for event 0, and none for event 5.
  Receive(UserMessages::EventWatch(true, 0));
  Receive(UserMessages::EventWatch(true, 0));
  Receive(UserMessages::EventWatch(true, 5));
  size_t sent = mServer.mReceived.size();
  mPlayer.ReportWindowEvent(LocalPlayer::eGUIClose);
  ASSERT_TRUE(ServerHas(sent + 2));
  // The two message bytes 15 and 1, then the event number 0 in four bytes.
  const std::vector<uint8_t> closed{15, 1, 0, 0, 0, 0};
  EXPECT_EQ(mServer.mReceived[sent], closed);
  EXPECT_EQ(mServer.mReceived[sent + 1], closed);
  Receive(UserMessages::EventWatch(false, 0));
  Receive(UserMessages::EventWatch(false, 0));
  // Event 9 was never requested, so ending it must leave the list alone; of 0, 0, 5 only the 5
  // remains.
  Receive(UserMessages::EventWatch(false, 9));
  EXPECT_EQ(mPlayer.mWindowEvents, (std::vector<int32_t>{5}));
  // Asks for twice as many events as the list may hold, so the server cannot make it grow without
  // limit; the excess is logged.
  for (size_t i = 0; i < 2 * LocalPlayer::kMaxWindowEvents; ++i)
    Receive(UserMessages::EventWatch(true, 1));
  EXPECT_EQ(mPlayer.mWindowEvents.size(), LocalPlayer::kMaxWindowEvents);
  EXPECT_TRUE(mLog.Contains("window events"));
}

TEST_F(GameStateMessagesTest, WeaponOfUnknownTypeIsNotCarried)
{
  WeaponObject unknown;
  unknown.mTypeID.mID = 7;
  Receive(PlayerMessages::WeaponItem(unknown));
  EXPECT_TRUE(mPlayer.mInventory.mWeapons.empty());
  EXPECT_TRUE(mLog.Contains("unknown weapon type 7"));
}

TEST_F(GameStateMessagesTest, PlayersJoinChangeAndLeave)
{
  // The flag makes the console say that the player has joined; without it the line says that the
  // player is playing.
  Receive(UserMessages::UserJoined(4, "Bea", true, 99));
  EXPECT_EQ(LastConsoleLine(), "%ff00ffffBea has joined the game");
  ASSERT_NE(mEntities.FindEntity(4), nullptr);
  EXPECT_EQ(mEntities.FindEntity(4)->mAvatar, 0) << "an avatar beyond the list becomes 0";
  Receive(InteractMessages::UserParty(4, 12));
  Receive(UserMessages::UserBeacon(4, true));
  Receive(UserMessages::UserFlashlight(4, true));
  EXPECT_EQ(mEntities.FindEntity(4)->mPartyId, 12);
  EXPECT_TRUE(mEntities.FindEntity(4)->mBeacon);
  EXPECT_TRUE(mEntities.FindEntity(4)->mLight.IsEnabled());
  Receive(UserMessages::UserFlashlight(4, false));
  EXPECT_FALSE(mEntities.FindEntity(4)->mLight.IsEnabled());

  // The console count is taken just before the unknown user leaves, so the lines from Bea's
  // arrival do not blur the comparison.
  size_t lines = mConsole.History().size();
  Receive(UserMessages::UserLeft(77));
  EXPECT_EQ(mConsole.History().size(), lines) << "an unknown user leaves no console line";
  EXPECT_TRUE(mLog.Contains("Attempted to remove non existant user"));
  Receive(InteractMessages::UserParty(77, 1));
  EXPECT_TRUE(mLog.Contains("Attempted to update non existant user"));

  Receive(UserMessages::UserLeft(4));
  EXPECT_EQ(LastConsoleLine(), "%ff00ffffBea has left the game");
  EXPECT_EQ(mEntities.FindEntity(4), nullptr);
}

TEST_F(GameStateMessagesTest, PartiesAreAddedRenamedAndRemoved)
{
  // The player must belong to party 3, as the expected console line speaks of "your party".
  mPlayer.mPartyId = 3;
  Receive(InteractMessages::PartyInfo(3, "Wolves"));
  Receive(InteractMessages::PartyRenamed(3, "Bears"));
  EXPECT_EQ(LastConsoleLine(), "Your party has been renamed to: Bears");
  Receive(InteractMessages::PartyRenamed(8, "Nobody"));
  EXPECT_TRUE(mLog.Contains("Attempted to rename non existant party"));
  Receive(InteractMessages::PartyRemoved(3));
  EXPECT_TRUE(mEntities.mParties.empty());
  Receive(InteractMessages::PartyRemoved(3));
  EXPECT_TRUE(mLog.Contains("Attempted to remove non existant party"));
}

TEST_F(GameStateMessagesTest, StateMessagesFeedTheEntityAndStrangersAreDropped)
{
  Receive(UserMessages::UserJoined(4, "Bea", false, 0));
  EXPECT_EQ(LastConsoleLine(), "%ff00ffffBea is playing");
  Receive(UserMessages::UserState(1000, 4, {Fpt3(1, 0, 0), Fpt3(10, 0, 0), 0, 0}, 7));
  // Has to come before the stranger's message, which puts this very line into the log.
  EXPECT_FALSE(mLog.Contains("Attempted to update non existant user"));
  // The same state for user 5, who never joined: it is logged and creates no entity state.
  Receive(UserMessages::UserState(1000, 5, {Fpt3(1, 0, 0), Fpt3(10, 0, 0), 0, 0}, 7));
  EXPECT_TRUE(mLog.Contains("Attempted to update non existant user"));
  ASSERT_EQ(mEntities.FindEntity(4)->mSnapshots.size(), 1u);
  EXPECT_TRUE(mEntities.FindEntity(4)->mSnapshots[0].mOwnMovement);
}

TEST_F(GameStateMessagesTest, LivingAgainEndsTheDeathMusic)
{
  InputManager input;
  MusicManager music(input, mSettings);
  gMusic = &music;
  Receive(PlayerMessages::LifeState(false, 3, 10, 1));
  // Started directly and confirmed before the respawn, so that the later check shows the music
  // ending and not merely never having begun.
  music.PlayDeathMusic();
  ASSERT_TRUE(music.IsDead());
  Receive(PlayerMessages::LifeState(true, 0, 0, 0));
  EXPECT_FALSE(music.IsDead()) << "a respawn goes back to the normal tracks, not on with the death music";
  gMusic = nullptr;
}

TEST_F(GameStateMessagesTest, StrikesMoveTheImpactWithTheTarget)
{
  Receive(UserMessages::UserJoined(4, "Bea", false, 0));
  // The NPC stands at x = 5 on the client, while the strike below gives 3 as the target's x. This
  // gap is what the impact has to make up for.
  CreateNPC(40, 0, Fpt3(5, 0, 0));
  CombatMessages::Swing strike;
  strike.mAttacker = 4;
  strike.mHit = true;
  strike.mKind = CombatMessages::eHitNPC;
  strike.mTarget = 40;
  strike.mHitPoint = Fpt3(4, 0, 1);
  // The position of the target that the hit point belongs to. The impact is shifted by the
  // difference to where the client has the NPC: 4 + (5 - 3) = 6.
  strike.mHitData = Fpt3(3, 0, 0);
  Receive(CombatMessages::Encode(strike));
  strike.mKind = 5; // no such kind: the sound, but no impact
  Receive(CombatMessages::Encode(strike));
  strike.mAttacker = 66; // nobody
  Receive(CombatMessages::Encode(strike));
  // Three strikes arrive: the first gives a pose and an impact, the second only a pose, and the
  // one from an unknown attacker neither.
  EXPECT_EQ(mFirePoses, 2);
  ASSERT_EQ(mImpacts.size(), 1u);
  EXPECT_TRUE(mImpacts[0].mFlesh);
  EXPECT_NEAR(mImpacts[0].mPoint.mX, 6.0f, 0.01f);
}

TEST_F(GameStateMessagesTest, NPCsAppearMoveAndGo)
{
  CreateNPC(1);
  CreateNPC(2);
  CreateNPC(3, 5); // no such type
  EXPECT_TRUE(mLog.Contains("unknown type 5"));
  ASSERT_EQ(mNPCList.mNPCs.size(), 2u);
  EXPECT_TRUE(mLog.Contains("Unable to open model: no such model"));

  PacketData move = NPCMessages::MoveHeader(5000);
  NPCMessages::AddMoveRecord(move, {1, Fpt3(11, 10, 10), 0, Fpt3(), 3});
  // The unknown NPC sits between two known ones, so the test fails if reading stops at the bad
  // record and NPC 2 misses its move.
  NPCMessages::AddMoveRecord(move, {9, Fpt3(), 0, Fpt3(), 0});
  NPCMessages::AddMoveRecord(move, {2, Fpt3(12, 10, 10), 0, Fpt3(), 1});
  size_t lines = mConsole.History().size();
  Receive(move);
  // One snapshot comes from the creation and one from the move.
  EXPECT_EQ(mNPCList.FindNPC(1)->mSnapshots.size(), 2u);
  EXPECT_EQ(mNPCList.FindNPC(2)->mSnapshots.size(), 2u);
  EXPECT_EQ(mNPCList.FindNPC(2)->mStatusFlags, 1);
  EXPECT_EQ(mLog.Count("Could not find NPC for update with ID: 9"), 1u);
  EXPECT_EQ(mConsole.History().size(), lines + 1);

  // Death only marks the NPC as not alive; it stays in the list until a separate removal message
  // arrives.
  Receive(NPCMessages::Encode(NPCMessages::Death{1, "Die"}));
  EXPECT_FALSE(mNPCList.FindNPC(1)->mAlive);
  Receive(NPCMessages::Encode(NPCMessages::Death{8, "Die"}));
  EXPECT_TRUE(mLog.Contains("Could not find NPC for death with ID: 8"));
  Receive(NPCMessages::Encode(NPCMessages::Removal{1, 0}));
  EXPECT_EQ(mNPCList.FindNPC(1), nullptr);
  EXPECT_EQ(mNPCList.mNPCs.size(), 1u);
  Receive(NPCMessages::Encode(NPCMessages::Removal{1, 0}));
  EXPECT_TRUE(mLog.Contains("Could not find NPC for removal with ID: 1"));
  EXPECT_EQ(mNPCList.mNPCs.size(), 1u);
}

TEST_F(GameStateMessagesTest, FloodOfUnknownNPCsPrintsOneLineAMessage)
{
  PacketData move = NPCMessages::MoveHeader(0);
  // A thousand unknown IDs in one message: the complaint is limited to one line for each message,
  // or a single packet could flood the log and the console.
  for (uint32_t id = 100; id < 1100; ++id)
    NPCMessages::AddMoveRecord(move, {id, Fpt3(), 0, Fpt3(), 0});
  size_t lines = mConsole.History().size();
  Receive(move);
  EXPECT_EQ(mConsole.History().size(), lines + 1);
  EXPECT_EQ(mLog.Count("Could not find NPC for update"), 1u);
}

TEST_F(GameStateMessagesTest, NotFiniteNPCStatesAreRefused)
{
  CreateNPC(1);
  PacketData move = NPCMessages::MoveHeader(100);
  NPCMessages::AddMoveRecord(move, {1, Fpt3(std::numeric_limits<float>::infinity(), 0, 0), 0, Fpt3(), 0});
  Receive(move);
  // The one snapshot is from the creation; the infinite position added none.
  EXPECT_EQ(mNPCList.FindNPC(1)->mSnapshots.size(), 1u);
  CreateNPC(2, 0, Fpt3(std::nanf(""), 0, 0));
  EXPECT_EQ(mNPCList.FindNPC(2), nullptr);
}

TEST_F(GameStateMessagesTest, WindowMessagesFillTheWindowState)
{
  // State 3 turns both options off and 0 turns both on. Sending 0 second shows that an option can
  // come back after being off.
  Receive(UserMessages::NPCState(3));
  EXPECT_FALSE(mConnection.mWindows.mNPCFirstOption);
  EXPECT_FALSE(mConnection.mWindows.mNPCSecondOption);
  Receive(UserMessages::NPCState(0));
  EXPECT_TRUE(mConnection.mWindows.mNPCFirstOption);
  EXPECT_TRUE(mConnection.mWindows.mNPCSecondOption);
  int requests = 0;
  auto count = [](void* context, uint8_t, int32_t) { ++*static_cast<int*>(context); };
  mConnection.mHooks.mRequest = Callback<void(uint8_t, int32_t)>(&requests, count);
  Receive(InteractMessages::Request(InteractMessages::RequestKind(2), 4));
  Receive(InteractMessages::Request(InteractMessages::eTradeRequest, 4));
  EXPECT_EQ(requests, 1) << "kind 2 does nothing";
  Receive(InteractMessages::TradeOpen("Bea"));
  EXPECT_EQ(mConnection.mWindows.mTradePartner, "Bea");
}

TEST_F(GameStateMessagesTest, QuestListsAndUnknownQuestsChangeNothingElse)
{
  Receive(QuestList({{1, "Water"}, {2, "Fire"}}));
  ASSERT_EQ(mConnection.mWindows.mQuestNames.size(), 2u);
  EXPECT_EQ(mConnection.mWindows.mQuestNames[1].mName, "Fire");
  size_t lines = mConsole.History().size();
  // The fixture's quest manager is empty, so quest 77 is unknown even though the window has just
  // been given a list of names.
  Receive(Encode(QuestStagePacket{77, 2}));
  Receive(Encode(QuestObjectivePacket{77, 1, 1}));
  EXPECT_EQ(mConsole.History().size(), lines);
}

TEST_F(GameStateMessagesTest, ShortMessagesAreDroppedWhole)
{
  PacketData correction = UserMessages::PositionCorrection({Fpt3(300, 0, 0), Fpt3(), 0, 0});
  // Only the last three bytes are missing. The position must still not be applied, so nothing may
  // change until the whole message has been read.
  std::vector<uint8_t> cut(correction.mData.begin(), correction.mData.end() - 3);
  Receive(cut);
  EXPECT_EQ(mPlayer.mPosition, LocalPlayer::kStartPosition);
  PacketData joined = UserMessages::UserJoined(4, "Bea", true, 0);
  std::vector<uint8_t> cutJoined(joined.mData.begin(), joined.mData.begin() + 8);
  Receive(cutJoined);
  EXPECT_TRUE(mEntities.mEntities.empty());
}

// The game start's hotkey list (0/6) replaces the local player's whole; a count the bytes cannot
// hold drops the message, and a list longer than a player can set keeps its first 64.
TEST_F(GameStateMessagesTest, TheHotkeyListReplacesTheLocalPlayersWhole)
{
  InputManager input;
  LocalPlayer player;
  // The hotkeys need a player that has been initialized with an input manager, which the fixture's
  // own player has not been; hence a local one takes its place behind the global.
  player.Initialize(input);
  gLocalPlayer = &player;
  mLogin.mState = Login::eInGame; // the list comes while the game starts
  // A reference, not a copy, so the checks below see the list as each message leaves it.
  const std::vector<HotkeyManager::Hotkey>& hotkeys = player.mHotkeys->Hotkeys();

  Receive(UserMessages::Hotkeys({{false, -1}, {true, 3}}));
  ASSERT_EQ(hotkeys.size(), 2u);
  EXPECT_TRUE(hotkeys[1].mSet);
  EXPECT_EQ(hotkeys[1].mWeaponType, 3);

  // The count says 3, but one entry of five bytes follows: the flag 1 and the weapon type 7 in
  // four bytes. Three entries would take 15 bytes, so the message is dropped and the two earlier
  // hotkeys stay.
  Receive(std::vector<uint8_t>{UserMessages::eGameInfo, UserMessages::eHotkeys, 3, 0, 0, 0, 1, 7, 0, 0, 0});
  EXPECT_TRUE(mLog.Contains("Dropped HotkeysPacket (message 0/6): malformed"));
  EXPECT_EQ(hotkeys.size(), 2u);

  Receive(UserMessages::Hotkeys(std::vector<UserMessages::HotkeySlot>(70, {true, 1})));
  EXPECT_EQ(hotkeys.size(), 64u);
  EXPECT_TRUE(mLog.Contains("HotkeysPacket lists 70 hotkeys; the first 64 are kept"));

  // An empty list is a valid message and clears the hotkeys; it is not taken as "no change".
  Receive(UserMessages::Hotkeys({}));
  EXPECT_TRUE(hotkeys.empty());
  // The local player ends with this scope, so the global goes back to the fixture's player, which
  // lives longer.
  gLocalPlayer = &mPlayer;
}
} // namespace
