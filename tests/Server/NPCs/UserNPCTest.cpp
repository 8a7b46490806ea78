// NPCs as players meet them over loopback: a user manager with users in game, headless clients
// that keep what they receive, and the NPC list stepped as the engine does.

#include "NPCTestWorld.h"

#include "Server/Engine/GameClock.h"
#include "Server/Players/Player.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Server/Users/SpawnSearch.h"
#include "Server/Users/UserTestFixture.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/DamageData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/NPCMessages.h"

#include <cmath>
#include <map>

namespace UserNPCTests
{

namespace
{
// Runs the server's user manager, the NPC list and headless clients in one process, so a test can
// change a server object directly and then check what reached the clients. The fixture puts
// account 7 in game with a player at the origin. Step moves clock, users and NPCs on together, and
// the waiting helpers repeat until a condition holds, since messages arrive some time after the
// server sends them. Clients keep what they receive, and the helpers scan that whole history. A
// test that wants only new messages must therefore note a count or size first.
constexpr float kPi = 3.14159265f;

class UserNPCTest : public UserServerTest, protected TestNPCWorld
{
protected:
  // The NPC world is started before the server and the player. The user manager takes the player
  // by unique_ptr, so mPlayer is a borrowed pointer, valid until mUsers is reset. Making the last
  // transform equal to the current one leaves no apparent movement from the initial placement.
  void SetUp() override
  {
    StartNPCWorld();
    Start("Server Admins=user8\n");
    gUsers = mUsers.get();
    mClient = &Connected();
    mUser = InGame(7);
    mPlayer = &mUsers->AddPlayer(std::make_unique<::Player>(7, 0));
    mPlayer->SetPosition(Fpt3(0, 0, 0));
    mPlayer->mLastModelView = mPlayer->mModelView;
    mUser->AttachPlayer(*mPlayer);
  }
  // The global is cleared before the manager it points to is destroyed, and the users go before
  // the NPC world they were started on.
  void TearDown() override
  {
    gUsers = nullptr;
    mUsers.reset();
    StopNPCWorld();
  }

  // A second user in game, standing at the position.
  HeadlessClient& Watcher(Fpt3 position)
  {
    // The client has to be connected before its user is put in game. The account is fixed at 8, so
    // a test can call this once; it is also the account that SetUp's settings list as an admin.
    HeadlessClient& client = Connected();
    User* user = InGame(8);
    ::Player& player = mUsers->AddPlayer(std::make_unique<::Player>(8, 0));
    player.SetPosition(position);
    player.mLastModelView = player.mModelView;
    user->AttachPlayer(player);
    return client;
  }

  // One engine step: users, NPCs.
  void Step(float dt = 0.01f)
  {
    // The clock moves first, so users and NPCs work with the new time within the same step. NPCs
    // come last and see what the users' messages have just changed.
    AdvanceGameClock(dt);
    Poll(dt);
    mNPCs->Calc(dt);
  }
  bool StepUntil(const std::function<bool()>& done, float dt = 0.01f)
  {
    return PumpUntil([&] { Step(dt); }, done);
  }

  // The records of every 8/1 the client received, per NPC id.
  static std::map<uint32_t, int> MoveRecords(const HeadlessClient& client)
  {
    // Counts are totals since the client connected, so a later phase of a test has to subtract an
    // earlier result. The caller gets its own map, and indexing it with an NPC that was never
    // heard gives 0. Reading starts at 2, behind the two bytes that identify the message.
    std::map<uint32_t, int> counts;
    for (const std::vector<uint8_t>& bytes : client.Messages())
    {
      if (bytes[0] != NPCMessages::kNPCMessage || bytes[1] != NPCMessages::eMove)
        continue;
      PacketData reader(bytes.data(), uint32_t(bytes.size()));
      reader.mPosition = 2;
      NPCMessages::Move move;
      EXPECT_EQ(NPCMessages::Decode(reader, move), 0);
      for (const NPCMessages::MoveRecord& record : move.mRecords)
        ++counts[record.mID];
    }
    return counts;
  }
  static std::vector<std::string> Texts(const HeadlessClient& client) { return client.ConsoleTexts(); }
  static bool HasText(const HeadlessClient& client, const std::string& text)
  {
    std::vector<std::string> texts = Texts(client);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The last life state (1/3): alive flag and death cause; none before the first.
  static std::optional<std::pair<int, int>> LifeState(const HeadlessClient& client)
  {
    // Searching from the back makes the newest state win. The two floats between the alive byte
    // and the cause byte are read and dropped, because the reader has to pass them to reach the
    // cause. A dead player with cause 1 gives (0, 1).
    for (auto bytes = client.Messages().rbegin(); bytes != client.Messages().rend(); ++bytes)
      if ((*bytes)[0] == PlayerMessages::ePlayerStatus && (*bytes)[1] == PlayerMessages::eLifeState)
      {
        PacketData reader(bytes->data(), uint32_t(bytes->size()));
        reader.mPosition = 2;
        int alive = reader.GetByte();
        reader.GetFloat();
        reader.GetFloat();
        return std::make_pair(alive, int(reader.GetByte()));
      }
    return std::nullopt;
  }

  HeadlessClient* mClient = nullptr;
  User* mUser = nullptr;
  ::Player* mPlayer = nullptr;
};

TEST_F(UserNPCTest, GameStartSendsEveryLiveNPC)
{
  std::vector<uint32_t> ids;
  for (float x : {-30.0f, 0.0f, 30.0f})
    ids.push_back(Spawn("deer", Fpt3(x, 40, 0))->mID);
  mNPCs->CreateNPC(0); // not finalised: nobody hears of it
  // Users in game heard of each as it was finalised; one entering the game hears of all.
  ASSERT_TRUE(PollUntil([&] { return mClient->Count(NPCMessages::kNPCMessage, NPCMessages::eCreate) == 3; }));
  // The three creations already received stay in the history, so only messages from this index on
  // belong to the answer to SendGameState.
  size_t before = mClient->Messages().size();
  mUser->SendGameState(false);
  std::vector<uint32_t> created;
  ASSERT_TRUE(PollUntil([&] {
    // Each poll scans the same messages again from the start, so without clearing, the ids would
    // pile up as duplicates. The final comparison with ids also checks the order of sending.
    created.clear();
    for (const std::vector<uint8_t>& bytes :
         std::vector<std::vector<uint8_t>>(mClient->Messages().begin() + std::ptrdiff_t(before), mClient->Messages().end()))
      if (bytes[0] == NPCMessages::kNPCMessage && bytes[1] == NPCMessages::eCreate)
      {
        PacketData reader(bytes.data(), uint32_t(bytes.size()));
        reader.mPosition = 2;
        NPCMessages::Create create;
        EXPECT_EQ(NPCMessages::Decode(reader, create), 0);
        EXPECT_EQ(create.mType, 1u);
        EXPECT_TRUE(create.mAlive);
        created.push_back(create.mID);
      }
    return created.size() >= 3;
  }));
  EXPECT_EQ(created, ids);
}

TEST_F(UserNPCTest, MovesStreamTwentyTimesASecondNearbyAndEveryFortiethTickFarAway)
{
  uint32_t near = Spawn("deer", Fpt3(50, 0, 0))->mID;
  uint32_t far = Spawn("deer", Fpt3(110, 110, 0))->mID; // beyond 1.1 x the view range of 100
  // Forty steps of 0.05 s make 2 s, which is 40 ticks at twenty a second. The near deer may miss
  // two of them to rounding at the ends. The far one, about 156 units away, gets a single record
  // in the same time.
  for (int i = 0; i < 40; ++i)
    Step(0.05f);
  ASSERT_TRUE(PollUntil([&] { return MoveRecords(*mClient)[near] >= 38; }));
  std::map<uint32_t, int> records = MoveRecords(*mClient);
  EXPECT_LE(records[near], 40);
  EXPECT_EQ(records[far], 1);
  EXPECT_GT(mNPCs->MoveBytesSent(), 0u);
}

TEST_F(UserNPCTest, UsersGetTheirMovesOnceATickEachInTheSlotOfTheirAccount)
{
  // Accounts 7 and 8 fall in different fifths of the tick: their moves leave in different steps.
  HeadlessClient& watcher = Watcher(Fpt3(10, 0, 0));
  uint32_t near = Spawn("deer", Fpt3(20, 0, 0))->mID;
  // A tick of 0.05 s spans five of these steps. Two users served in different steps make two
  // sending steps a tick, so at least 19 ticks give 38. If both were served in the same step, the
  // count could not get much beyond 20.
  int stepsThatSent = 0;
  for (int i = 0; i < 100; ++i)
  {
    uint64_t before = mNPCs->MoveBytesSent();
    Step(0.01f);
    stepsThatSent += mNPCs->MoveBytesSent() != before ? 1 : 0;
  }
  // One second: twenty ticks, or nineteen when the last falls short.
  ASSERT_TRUE(PollUntil([&] { return MoveRecords(*mClient)[near] >= 19 && MoveRecords(watcher)[near] >= 19; }));
  EXPECT_LE(MoveRecords(*mClient)[near], 20);
  EXPECT_LE(MoveRecords(watcher)[near], 20);
  EXPECT_GE(stepsThatSent, 2 * 19);

  // Steps longer than a tick (a slow server) start a tick in each step: every user still gets its
  // moves once a tick, also those whose fifth the step did not reach.
  const int before = MoveRecords(*mClient)[near], watcherBefore = MoveRecords(watcher)[near];
  // Twenty steps of 0.07 s last 1.4 s, as long as 28 ticks. Expecting exactly 20 records shows
  // that the time left over is not made up with extra ticks.
  for (int i = 0; i < 20; ++i)
    Step(0.07f);
  // A step starts at most one tick: twenty.
  ASSERT_TRUE(PollUntil([&] {
    return MoveRecords(*mClient)[near] - before >= 20 && MoveRecords(watcher)[near] - watcherBefore >= 20;
  }));
  EXPECT_EQ(MoveRecords(*mClient)[near] - before, 20);
  EXPECT_EQ(MoveRecords(watcher)[near] - watcherBefore, 20);
}

TEST_F(UserNPCTest, RemovalComesBeforeTheNextMove)
{
  NPC* deer = Spawn("deer", Fpt3(20, 0, 0));
  uint32_t id = deer->mID;
  Spawn("deer", Fpt3(-20, 0, 0));
  for (int i = 0; i < 5; ++i)
    Step(0.05f);
  deer->Kill(true);
  for (int i = 0; i < 5; ++i)
    Step(0.05f);
  // Zero doubles as "not found yet", which works because the removal cannot be the first message
  // of a client that has already heard creations. The wait also asks for more than two messages
  // after it, so that the check below has something to look at.
  size_t removal = 0;
  ASSERT_TRUE(PollUntil([&] {
    const auto& messages = mClient->Messages();
    for (size_t i = 0; i < messages.size(); ++i)
      if (messages[i][0] == NPCMessages::kNPCMessage && messages[i][1] == NPCMessages::eRemoval)
        removal = i;
    return removal > 0 && MoveRecords(*mClient).size() == 2 && messages.size() > removal + 2;
  }));
  PacketData reader(mClient->Messages()[removal].data(), uint32_t(mClient->Messages()[removal].size()));
  reader.mPosition = 2;
  NPCMessages::Removal gone;
  ASSERT_EQ(NPCMessages::Decode(reader, gone), 0);
  EXPECT_EQ(gone.mID, id);
  EXPECT_EQ(gone.mGore, 1);
  for (size_t i = removal + 1; i < mClient->Messages().size(); ++i)
  {
    const std::vector<uint8_t>& bytes = mClient->Messages()[i];
    if (bytes[0] != NPCMessages::kNPCMessage || bytes[1] != NPCMessages::eMove)
      continue;
    PacketData later(bytes.data(), uint32_t(bytes.size()));
    later.mPosition = 2;
    NPCMessages::Move move;
    ASSERT_EQ(NPCMessages::Decode(later, move), 0);
    for (const NPCMessages::MoveRecord& record : move.mRecords)
      EXPECT_NE(record.mID, id);
  }
}

TEST_F(UserNPCTest, AWolfKillsAnIdlePlayer)
{
  HeadlessClient& watcher = Watcher(Fpt3(0, 60, 0));
  NPC* wolf = Spawn("wolf", Fpt3(0, -20, 0), kPi); // facing the player
  // With the search timer at zero the wolf need not wait before it looks for prey. Its food starts
  // low so that the meal shows: the kill brings it from 10 to about 90, and the tolerance covers
  // hunger during the steps.
  wolf->mSearchTimer = 0.0f;
  wolf->mFood = 10.0f;
  ASSERT_TRUE(StepUntil([&] { return !mPlayer->mAlive; })) << "health " << mPlayer->mHealth;
  EXPECT_EQ(mPlayer->mDeathCause, uint32_t(User::eKilledByNPC));
  EXPECT_EQ(mPlayer->mLifetimeStats.mNPCDeaths, 1);
  EXPECT_NEAR(wolf->mFood, 90.0f, 0.5f) << mLog.Text();
  ASSERT_TRUE(PollUntil([&] { return HasText(*mClient, "user7 was killed by a Wolf") && LifeState(*mClient); }));
  EXPECT_EQ(LifeState(*mClient), std::make_pair(0, 1));
  EXPECT_TRUE(mLog.Contains("user7 was killed by a Wolf"));
  ASSERT_TRUE(PollUntil([&] {
    for (const std::vector<uint8_t>& bytes : watcher.Messages())
      if (bytes[0] == UserMessages::eSound3D)
      {
        // A sound message has a single identifying byte, so its name starts at 1 and not at 2 as
        // in the NPC and status messages.
        PacketData reader(bytes.data(), uint32_t(bytes.size()));
        reader.mPosition = 1;
        if (reader.GetString() == "Death")
          return true;
      }
    return false;
  }));
  EXPECT_GT(mClient->Count(UserMessages::eSound2D), 0u) << "hurt and death sounds";
  EXPECT_GT(mClient->Count(NPCMessages::kNPCMessage, NPCMessages::eAnimation), 0u) << "its strikes";
}

TEST_F(UserNPCTest, RespawnWaitsForTheDelayThenPlacesThePlayerSafely)
{
  // The arguments of DamageData are piercing, blunt, armor piercing and the piercing multiplier.
  // 200 blunt is fatal from full health, and with an empty source this call is reported as a fall,
  // cause 0.
  mUser->DamagePlayer(DamageData(0, 200, 1, 2), ObjectRef(), true);
  ASSERT_FALSE(mPlayer->mAlive);
  ASSERT_TRUE(PollUntil([&] { return LifeState(*mClient).has_value(); }));
  EXPECT_EQ(LifeState(*mClient), std::make_pair(0, 0));
  EXPECT_TRUE(HasText(*mClient, "user7 died from hitting the ground"));
  size_t states = mClient->Count(PlayerMessages::ePlayerStatus, PlayerMessages::eLifeState);

  mClient->Send(std::vector<uint8_t>{eInteract, eRespawn});
  // A refusal sends no life state to wait for, so a fixed 0.2 s is given for the request to arrive
  // and be turned down. The unchanged count of states then means that nothing was sent.
  for (int i = 0; i < 20; ++i)
    Step();
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mClient->Count(PlayerMessages::ePlayerStatus, PlayerMessages::eLifeState), states);
  EXPECT_TRUE(mLog.Contains("Respawn of user7 refused: still"));

  // Ending the delay by hand saves the test from stepping through it. Food is lowered to 3 so that
  // the 100 after the respawn proves a refill.
  mPlayer->mRespawnTimer = 0.0f;
  mPlayer->mFood = 3.0f;
  size_t corrections = mClient->Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection);
  mClient->Send(std::vector<uint8_t>{eInteract, eRespawn});
  ASSERT_TRUE(StepUntil([&] { return mPlayer->mAlive; }));
  // Full vitals and protection, less the steps since.
  EXPECT_NEAR(mPlayer->mHealth, 100.0f, 0.01f);
  EXPECT_NEAR(mPlayer->mFood, 100.0f, 0.01f);
  EXPECT_NEAR(mPlayer->mSpawnProtection, 60.0f, 0.05f);
  EXPECT_EQ(mPlayer->mDeathCause, uint32_t(Player::eRespawned));
  ASSERT_TRUE(PollUntil([&] {
    // The pair (1, 8) is alive with cause 8, the value stored as eRespawned. Comparing an empty
    // optional with a pair gives false, so the wait also covers the time before the message
    // arrives.
    return mClient->Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection) > corrections &&
           LifeState(*mClient) == std::make_pair(1, 8);
  }));
  Fpt3 spot = mPlayer->GetPosition();
  EXPECT_EQ(spot.mZ, float(-2 + SpawnSearch::kStandHeight)) << "on the ground of the flat world";
}

TEST_F(UserNPCTest, SpawnProtectedPlayersAreOnlyFled)
{
  Faction(2).AddReaction("player", 1.0f, 0.0f, 0.0f, 0.0f);
  // This runs after the faction's new reaction and before the spawns, so both animals search with
  // the changed table.
  mNPCs->PostModInit();
  NPC* wolf = Spawn("wolf", Fpt3(0, -20, 0), kPi);
  NPC* deer = Spawn("deer", Fpt3(0, 20, 0), 0.0f);
  const struct
  {
    float mProtection;
    NPC::Reaction mWolf, mDeer;
  } cases[] = {{0.0f, NPC::eHate, NPC::eFear}, {30.0f, NPC::eNone, NPC::eFear}};
  for (const auto& c : cases)
  {
    mPlayer->mSpawnProtection = c.mProtection;
    // Both searches write to the same reference. In the protected case the wolf reports eNone, so
    // the player found in it afterwards is vouched for by the deer's search.
    ObjectRef target;
    EXPECT_EQ(wolf->SearchForTarget(target), c.mWolf) << c.mProtection;
    EXPECT_EQ(deer->SearchForTarget(target), c.mDeer) << c.mProtection;
    EXPECT_EQ(target.Get<::Player>(ObjectRef::ePlayer), mPlayer);
  }
}

TEST_F(UserNPCTest, SpawnSearchNearAStandingPlayerGivesUpAfter64Refusals)
{
  // A world so small that every column lies within 10 units of the player.
  mMap.mBoundsMin = Fpt3(-5, -5, -128);
  mMap.mBoundsMax = Fpt3(5, 5, 128);
  Fpt3 point;
  EXPECT_FALSE(mNPCs->FindViableSpawn(true, 0.0f, point));
  EXPECT_EQ(mLog.Count(" failure to place NPC due to range check "), 1u);
  EXPECT_EQ(mLog.Count(" failure to place NPC due to vision check "), 0u);
  // The player is exactly 100 away: a range of 101 includes it and 100 does not, so the comparison
  // is strict.
  EXPECT_TRUE(mNPCs->IsWithinRangeOfPlayer(Fpt3(100, 0, 0), 101.0f));
  EXPECT_FALSE(mNPCs->IsWithinRangeOfPlayer(Fpt3(100, 0, 0), 100.0f));
  EXPECT_TRUE(mNPCs->CanSeePlayer(Fpt3(0, 50, 0), 60.0f));
}

TEST_F(UserNPCTest, HealthAt098KillsAndAt1DoesNot)
{
  // 99 blunt leaves 1 health and the player lives; 99.02 leaves 0.98 and kills. The multiplier of
  // 2 does not touch blunt damage, or the first case would be fatal too. Alive flag and health are
  // reset so that each case stands alone.
  const struct
  {
    float mBlunt;
    bool mDies;
  } cases[] = {{99.0f, false}, {99.02f, true}};
  for (const auto& c : cases)
  {
    mPlayer->mAlive = true;
    mPlayer->mHealth = 100.0f;
    mUser->DamagePlayer(DamageData(0.0f, c.mBlunt, 1.0f, 2.0f), ObjectRef(), false);
    EXPECT_EQ(!mPlayer->mAlive, c.mDies) << c.mBlunt;
  }
}

TEST_F(UserNPCTest, FatalDamageFromAGoneKillerCreditsNothing)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, -20, 0));
  ObjectRef source;
  // The reference is taken while the wolf exists. Kill alone does not orphan it in this sequence's
  // terms: the Calc that follows the kill comes before the check, and the damage must come after
  // both.
  source.Set(ObjectRef::eNPC, wolf);
  wolf->Kill(true);
  mNPCs->Calc(0.01f);
  ASSERT_TRUE(source.IsOrphaned());
  mUser->DamagePlayer(DamageData(0.0f, 500.0f, 0.0f, 2.0f), source, true);
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mDeathCause, uint32_t(User::eOtherDeath));
  EXPECT_EQ(mPlayer->mLifetimeStats.mNPCDeaths, 0);
  // The absence of a message cannot be waited for, so twenty polls give a wrongly sent death text
  // time to arrive.
  for (int i = 0; i < 20; ++i)
    Poll();
  EXPECT_TRUE(Texts(*mClient).empty());
}

TEST_F(UserNPCTest, HardLandingsHurtAndAFatalOneIsAFall)
{
  // The fatal landing has to be last, because the checks after the loop look at the player it
  // leaves dead. An impact of 60 costs 20 health, while 40 costs none.
  const struct
  {
    float mImpact;
    float mHealth; // after the landing; below 0 a death
  } cases[] = {{40.0f, 100.0f}, {60.0f, 80.0f}, {200.0f, -1.0f}};
  for (const auto& c : cases)
  {
    // Each landing lowers endurance, even the one that does no harm, so a drop below this value
    // signals that the server has handled the packet. Health could not serve for that in the first
    // case.
    float endurance = mPlayer->mEndurance;
    mPlayer->mHealth = 100.0f;
    PositionPacket move;
    move.mPosition = mPlayer->GetPosition();
    move.mHasImpact = true;
    move.mFlags = 2;
    move.mImpactSpeed = c.mImpact;
    mClient->Send(Encode(move));
    ASSERT_TRUE(PollUntil([&] { return mPlayer->mEndurance < endurance; })) << c.mImpact;
    if (c.mHealth >= 0.0f)
    {
      EXPECT_NEAR(mPlayer->mHealth, c.mHealth, 0.5f) << c.mImpact;
    }
  }
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mDeathCause, uint32_t(User::eFall));
  ASSERT_TRUE(PollUntil([&] { return HasText(*mClient, "user7 died from hitting the ground"); }));
}

TEST_F(UserNPCTest, AdminSlayKillsThroughTheDamageRules)
{
  // Watcher's account 8 is on the admin list, which this command relies on. The victim is a
  // different user, so the text has to reach someone other than the player slain.
  HeadlessClient& admin = Watcher(Fpt3(0, 60, 0));
  admin.Send(Encode(SlayPacket{"user7", "for testing"}));
  ASSERT_TRUE(PollUntil([&] { return !mPlayer->mAlive; }));
  ASSERT_TRUE(PollUntil([&] { return HasText(admin, "user7 was slain for testing"); }));
}
} // namespace

namespace
{
TEST_F(UserNPCTest, RespawnAtTheSpawnPointStaysThere)
{
  Object* bed = Place("plain", Fpt3(30, 30, 0));
  ASSERT_NE(bed, nullptr);
  ObjectRef spawn;
  spawn.Set(ObjectRef::eObject, bed);
  mPlayer->SetSpawnPoint(spawn);
  mUser->DamagePlayer(DamageData(0, 200, 1, 2), ObjectRef(), true);
  mPlayer->mRespawnTimer = 0.0f;
  mClient->Send(std::vector<uint8_t>{eInteract, eRespawn});
  ASSERT_TRUE(StepUntil([&] { return mPlayer->mAlive; }));
  // The bed stands at 30, 30 and the player died at the origin, so exact equality rules out both
  // staying put and a place picked by the spawn search.
  EXPECT_EQ(mPlayer->GetPosition(), bed->Position());
  for (int i = 0; i < 150; ++i)
    Step(); // more than the second after which a silent player goes back to its accepted place
  EXPECT_EQ(mPlayer->GetPosition(), bed->Position());
}
} // namespace

namespace
{
// One armor type per body slot, all on layer 0: piercing resistance 5, blunt resistance 100.
class UserArmorTest : public UserNPCTest
{
protected:
  // The armor global is set before the player is given pieces. The loop counter is both the slot
  // and the number passed to the player's AddArmor, so the types have to be added in slot order to
  // an empty manager.
  void SetUp() override
  {
    UserNPCTest::SetUp();
    gArmors = &mArmors;
    for (uint32_t slot = 0; slot < 5; ++slot)
    {
      auto* armor = new ArmorData();
      armor->mName = armor->mEditorName = "plate" + std::to_string(slot);
      armor->mSlot = slot;
      armor->mPiercingResistance = 5.0f;
      armor->mBluntResistance = 100.0f;
      // Wear is the absorbed piercing times this value: a new plate that stops 5 loses 0.05, from
      // 1 to 0.95.
      armor->mDurability = 0.01f;
      mArmors.AddArmor(armor);
      mPlayer->AddArmor(slot, true);
    }
  }
  void TearDown() override
  {
    gArmors = nullptr;
    UserNPCTest::TearDown();
  }

  ArmorManager mArmors;
};

TEST_F(UserArmorTest, ArmorAbsorbsPiercingAndGivesItBackAsBluntWhileItWears)
{
  // A new plate stops 5 of 20 piercing: 15 x 2 is 30, and the 5 come back as blunt, halved by 100
  // / (100 + 100), for 32.5 in all. A worn out one stops 1: 19 x 2 is 38, plus 1 x 100 / (100 +
  // 20), about 38.83.
  const struct
  {
    float mCondition;
    float mLoss;      // piercing 20, armor piercing 1, multiplier 2
    float mConditionAfter;
  } cases[] = {
      {1.0f, (20.0f - 5.0f) * 2.0f + 0.5f * 5.0f, 0.95f},
      // Worn out: 20 % of its resistance, and it wears no further than 0.
      {0.0f, (20.0f - 1.0f) * 2.0f + 100.0f / 120.0f * 1.0f, 0.0f},
  };
  for (const auto& c : cases)
  {
    // The test does not know which slot a hit will strike, so all five plates are alike and start
    // each case in the same condition. The expected loss is then the same wherever the blow lands.
    for (ArmorObject& armor : mPlayer->mArmorPieces)
      armor.mCondition = c.mCondition;
    mPlayer->mHealth = 100.0f;
    mUser->DamagePlayer(DamageData(20.0f, 0.0f, 1.0f, 2.0f), ObjectRef(), false);
    EXPECT_NEAR(100.0f - mPlayer->mHealth, c.mLoss, 1e-3f) << c.mCondition;
    int worn = 0;
    // A piece counts as worn if it reached the expected condition and also changed. In the second
    // case 0 stays 0, so the expected count is none.
    for (const ArmorObject& armor : mPlayer->mArmorPieces)
      worn += std::fabs(armor.mCondition - c.mConditionAfter) < 1e-5f && armor.mCondition != c.mCondition;
    EXPECT_EQ(worn, c.mCondition == c.mConditionAfter ? 0 : 1) << "only the struck slot's piece wears";
  }
  // The last case left every plate at condition 0, hence 20 % of 100 in the divisor. The result is
  // the share of blunt damage let through, so 1 means no protection at all.
  EXPECT_NEAR(mUser->GetArmorResistance(0), 100.0f / 120.0f, 1e-5f);
  mPlayer->mArmorPieces[0].mEquipped = false;
  EXPECT_EQ(mUser->GetArmorResistance(0), 1.0f) << "armor that is not worn does not count";
}

TEST_F(UserArmorTest, ArmorPiercingOfZeroNeverGivesANaN)
{
  for (float armorPiercing : {0.0f, -2.0f})
  {
    mPlayer->mHealth = 100.0f;
    // Piercing 3 is below the plate's resistance of 5, so armor may stop it completely, and the 1
    // blunt still has to cost something. A NaN would also fail the comparison with 100.
    mUser->DamagePlayer(DamageData(3.0f, 1.0f, armorPiercing, 2.0f), ObjectRef(), false);
    EXPECT_FALSE(std::isnan(mPlayer->mHealth)) << armorPiercing;
    EXPECT_LT(mPlayer->mHealth, 100.0f) << armorPiercing;
  }
}
} // namespace

namespace
{
TEST_F(UserNPCTest, NewPlayersStartAwayFromNPCsAndOutOfTheirSight)
{
  SpawnSearch open(mVoxels, &mCubes, mMap.mBoundsMin, mMap.mBoundsMax);
  open.SetNPCs(mNPCs.get());
  open.Find();
  EXPECT_LT(open.GetDraws(), 10) << "no NPC: one of the first flat columns";

  NPC* wolf = Spawn("wolf", Fpt3(-120, -120, 0));
  // World and bounds are the same as in the first search, so the wolf alone accounts for the extra
  // draws. More than 100 are needed, yet fewer than the limit, so the search ended with a place it
  // accepted and did not run out.
  SpawnSearch watched(mVoxels, &mCubes, mMap.mBoundsMin, mMap.mBoundsMax);
  watched.SetNPCs(mNPCs.get());
  Fpt3 spot = watched.Find();
  EXPECT_GT(watched.GetDraws(), 100);
  EXPECT_LT(watched.GetDraws(), SpawnSearch::kMaxDraws);
  EXPECT_GT((spot - wolf->Position()).Length(), 150.0f);
}
TEST_F(UserNPCTest, ADeadNPCIsButcheredAndSkinnedOnceEach)
{
  MaterialManager materials;
  for (const char* name : {"Air", "Meat", "Hide"})
  {
    auto* material = new MaterialData();
    material->mName = material->mEditorName = name;
    materials.AddMaterial(material);
  }
  gMaterials = &materials;
  NPCData& type = Type("deer");
  type.mMeatName = "Meat";
  type.mMeatAmount = 2.0f;
  type.mSkinName = "Hide";
  type.mSkinAmount = 1.0f;
  NPC* deer = Spawn("deer", Fpt3(3, 0, 0));
  deer->mScale = 1.5f;
  // Receive needs a packet it can modify, while Encode returns a temporary, hence the copy.
  // Handing it to the user directly skips the network: inventory and target can be checked at
  // once, and no NPC step comes between the kill and the harvest.
  auto send = [&](const PacketData& message) {
    PacketData copy = message;
    mUser->Receive(copy);
  };
  auto target = [&](int32_t action) { send(Encode(InteractTargetPacket{0, int32_t(deer->mID), action})); };
  auto held = [&](const char* name) { return mPlayer->GetInventoryQuantity(materials.GetObjectByName(name)); };

  target(0);
  EXPECT_EQ(mUser->mInteractionTarget.GetKind(), ObjectRef::eNone) << "a living NPC without a script only closes the menu";
  deer->Kill(true);
  target(2);
  EXPECT_EQ(mUser->mInteractionTarget.Get<NPC>(ObjectRef::eNPC), deer) << "a dead one shows its window";
  // The request names no NPC; it acts on the target chosen just before, so the dead deer has to be
  // selected first.
  send(Encode(InteractRequestPacket{0, 0, 0, {}}));
  EXPECT_EQ(held("Meat"), 3.0f) << "scale 1.5 x 2";
  send(Encode(InteractRequestPacket{0, 0, 0, {}}));
  EXPECT_EQ(held("Meat"), 3.0f) << "butchered once";
  // The refused attempt must not use up the one skinning: with noclip off again, the same action
  // yields 1 x 1.5.
  mUser->mNoclip = true;
  target(1);
  EXPECT_EQ(held("Hide"), 0.0f);
  mUser->mNoclip = false;
  target(1);
  EXPECT_EQ(held("Hide"), 1.5f);
  // Two successful harvests bring endurance from 100 to 80. The second butchering and the attempt
  // in noclip cost nothing.
  EXPECT_EQ(mPlayer->mEndurance, 80.0f) << "10 a harvest";
  ASSERT_TRUE(PollUntil([&] { return HasText(*mClient, "You have received Meat x 3.00 (Total: 3.00)"); }));
  EXPECT_TRUE(PollUntil([&] { return HasText(*mClient, "Can not harvest npc while in noclip"); }));
  gMaterials = nullptr;
}

} // namespace

} // namespace UserNPCTests
