// Weapon fire in the real Server program, with two players logged in through the real announce
// service: a rifle shot kills a wolf (the other player sees the shot, the shooter gains
// experience, the server's log names the hit), a club kills the other player, who respawns, a
// maul swung without the endurance it costs kills all the same, and an explosive round blasts the
// ground, whose changed chunks both players receive after the blast.
#include "AnnouncedServerTest.h"
#include "Support/ChunkStreamClient.h"
#include "Support/ClientActions.h"

#include "Shared/Content/AmmoRef.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Support/StateWait.h"

#include <chrono>
#include <cmath>
#include <set>

namespace
{
// A rifle, a club and a maul, ball and explosive rounds for the rifle, and a wolf that barely
// moves. Every new player gets the three weapons and ten rounds of each kind; the first one finds
// a wolf six units from its spawn, towards the middle of the map. The club reaches across the small map, so the
// players need not walk to each other.
const std::string kArsenal = FixtureScripts::kRifle + R"(
ObjectRefArray gWolves;

#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("rifle", 1.0f, 1);
  user.AddWeapon("club", 1.0f, 1);
  user.AddWeapon("maul", 1.0f, 1);
  user.AddAmmo("rounds", "ball", 10);
  user.AddAmmo("rounds", "explosive", 10);
  if (gWolves.GetCount() > 0)
    return 0;
  NPC@ wolf = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Wolf"));
  Matrix place = wolf.mModelView;
  place.mPos = user.mPlayer.mModelView.mPos;
  place.mPos.mX += place.mPos.mX > 0.0f ? -6.0f : 6.0f;
  wolf.mModelView = place;
  gNPCs.FinalizeNPC(wolf);
  gWolves.AddNPC(wolf);
  return 0;
}
#endif

int InstallScript()
{
  AddRifle();
  WeaponData club;
  club.mName = "Club";
  club.mEditorName = "club";
  club.mDurability = 0.1f;
  MeleeAttack blow;
  blow.mAttackDamage = DamageData(1000.0f, 1000.0f);
  blow.mAttackRange = 200.0f;
  blow.mEnduranceFired = 5.0f;
  club.AddAttack(blow);
  gWeapons.AddWeapon(club);
  // A swing of the maul costs more endurance than a rested player has.
  WeaponData maul;
  maul.mName = "Maul";
  maul.mEditorName = "maul";
  MeleeAttack heave;
  heave.mAttackDamage = DamageData(1000.0f, 1000.0f);
  heave.mAttackRange = 200.0f;
  heave.mEnduranceFired = 500.0f;
  maul.AddAttack(heave);
  gWeapons.AddWeapon(maul);

  AmmoData@ rounds = Rounds();
  rounds.AddSubType("ball");
  rounds.AddSubType("explosive");
  gWeapons.AddAmmo(rounds);
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "ball";
  ball.mDamage = 40.0f;
  ball.mTerrain = 0.0f;
  gWeapons.AddAmmoSubType(ball);
  AddExplosive();

  Faction player;
  player.mName = "Player";
  gNPCs.AddFaction(player);
  Faction wolves;
  wolves.mName = "Wolves";
  gNPCs.AddFaction(wolves);
  NPCData wolf;
  wolf.mName = "Wolf";
  wolf.mEditorName = "wolf";
  wolf.mModelName = "Models\\wolf.tkel";
  wolf.mFactionName = "wolves";
  wolf.mHP = 10.0f;
  wolf.mSpeed = 0.01f;
  wolf.mExperienceGained = 50.0f;
  gNPCs.AddNPC(wolf);
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

constexpr int32_t kRifle = 0, kClub = 1, kMaul = 2;
constexpr AmmoRef kBall(0, 0), kExplosive(0, 1);
constexpr int32_t kSeed = 7;

// What one player's client learnt beyond the announced player's own: its weapons, the wolf and
// the chunks it was streamed (answered as a client answers them).
struct Gunner
{
  AnnouncedPlayer* mPlayer = nullptr;
  std::map<int32_t, uint32_t> mWeapons;      // inventory id by weapon type
  std::map<uint32_t, uint32_t> mRounds;      // rounds loaded by inventory id
  std::map<uint32_t, uint32_t> mStacks;      // rounds carried by packed ammunition reference
  std::map<uint32_t, Fpt3> mNPCs;            // last position by NPC id
  int32_t mNPCClock = 0;                     // the server clock of the last NPC position
  ChunkStreamClient mChunks;
  size_t mRead = 0;

  void Calc()
  {
    const std::vector<std::vector<uint8_t>>& messages = mPlayer->mClient->Messages();
    for (; mRead < messages.size(); ++mRead)
    {
      PacketData message(messages[mRead].data(), uint32_t(messages[mRead].size()));
      message.mPosition = 2;
      const uint8_t id = message.mData[0];
      const uint8_t sub = message.Size() > 1 ? message.mData[1] : 0;
      if (id == UserMessages::eVoxelChunks)
        mChunks.Receive(message);
      else if (id == PlayerMessages::eInventory)
        ReadWeapon(message, sub);
      else if (id == NPCMessages::kNPCMessage)
        ReadNPC(message, sub);
    }
    if (!mChunks.mPending.empty())
      mPlayer->Send(mChunks.AnswerMessage());
  }
  void ReadWeapon(PacketData& message, uint8_t sub)
  {
    using namespace PlayerMessages;
    if (WeaponObject weapon; sub == eWeaponItem && Decode(message, weapon) == 0)
    {
      mWeapons[int32_t(weapon.mTypeID.mID)] = weapon.mInvID;
      mRounds[weapon.mInvID] = weapon.mAmmoCount;
    }
    else if (WeaponStatePacket state; sub == eWeaponUpdate && Decode(message, state) == 0)
      mRounds[state.mInvID] = state.mAmmoCount;
    else if (AmmoObject stack; sub == eAmmoItem && Decode(message, stack) == 0)
      mStacks[stack.GetAmmo().Packed()] = stack.mCount;
  }
  void ReadNPC(PacketData& message, uint8_t sub)
  {
    if (NPCMessages::Create create; sub == NPCMessages::eCreate && NPCMessages::Decode(message, create) == 0)
    {
      mNPCs[create.mID] = create.mPosition;
      mNPCClock = create.mClock;
    }
    else if (NPCMessages::Move move; sub == NPCMessages::eMove && NPCMessages::Decode(message, move) == 0)
    {
      for (const NPCMessages::MoveRecord& record : move.mRecords)
        mNPCs[record.mID] = record.mPosition;
      mNPCClock = move.mClock;
    }
  }
  uint32_t Rounds(int32_t type) const { return mWeapons.count(type) != 0 ? mRounds.at(mWeapons.at(type)) : 0; }
  // The digests of every chunk received in full.
  std::set<uint64_t> FullChunks() const { return {mChunks.mFullRecords.begin(), mChunks.mFullRecords.end()}; }
};

class ServerCombatProgramTest : public AnnouncedServerTest
{
protected:
  void SetUp() override
  {
    WriteServer("Combat Test", ServerTestWorld::kContent);
    // The shipped damage rules; the bullets fly straight, without drag or gravity.
    mFolder.Write("server/Server.cfg", mFolder.Read("server/Server.cfg") +
                                         "Player Vs Player Damage=1.0\nPlayer Vs Enemy Damage=1.0\n"
                                         "Player Endurance Regen Rate=0\nRespawn Time Delay=0\n"
                                         "Player Vs Terrain Damage=1.0\nBullet Damage Scale=0.001\n");
    ServerTestWorld::WriteMod(mServerHome, "arsenal", kArsenal);
    // The wolf's body is a square 8 units above its feet: the feet may settle into a slope, and a
    // shot from above meets the body well before the ground.
    mFolder.Write("server/data/shared/models/wolf.tkel", ModelFileBytes(DiscContent(8.0f)));
    StartServer();
    for (const char* name : {"ann", "bob"})
    {
      AnnouncedPlayer& player = Join(name);
      mGunners.emplace_back().mPlayer = &player;
    }
    ASSERT_TRUE(Await([&] {
      return std::all_of(mGunners.begin(), mGunners.end(), [](const Gunner& gunner) {
        return gunner.mWeapons.size() == 3 && gunner.mPlayer->mClient->LastCorrection().has_value();
      });
    })) << mServer->Log();
    for (Gunner& gunner : mGunners)
      gunner.mPlayer->mClient->AcknowledgeCorrections();
  }

  // Polls the players and reads what they learnt until done.
  bool Await(const std::function<bool()>& done, int milliseconds = int(kStateWait.count()))
  {
    return WaitFor(
      [&] {
        for (Gunner& gunner : mGunners)
          gunner.Calc();
        return done();
      },
      milliseconds);
  }
  // Waits until the measure has stayed the same for that long.
  bool Quiet(const std::function<uint64_t()>& measure, int milliseconds)
  {
    uint64_t last = measure();
    auto since = std::chrono::steady_clock::now();
    return Await([&] {
      uint64_t now = measure();
      if (now != last)
      {
        last = now;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(milliseconds);
    });
  }
  Fpt3 Spawn(const Gunner& gunner) const { return *gunner.mPlayer->mClient->LastCorrection(); }
  // Loads the rifle with rounds of that kind and waits until all ten have left the stack.
  void Load(Gunner& gunner, AmmoRef ammo)
  {
    ASSERT_TRUE(Await([&] { return gunner.mStacks[ammo.Packed()] == 10; })) << mServer->Log();
    gunner.mPlayer->Send(ClientActions::Load(gunner.mWeapons[kRifle], ammo.Packed()));
    ASSERT_TRUE(Await([&] { return gunner.mStacks[ammo.Packed()] == 0; })) << mServer->Log();
  }
  // A rifle shot straight down at the point from 14 units above, at the client's clock.
  void ShootDownAt(Gunner& gunner, Fpt3 point, int32_t clock)
  {
    gunner.mPlayer->Send(
      Encode(ClientActions::Shot(gunner.mWeapons[kRifle], point + Fpt3(0, 0, 14), Fpt3(0, 0, -1), clock, kSeed)));
  }
  // The endurance of the player's last vitals (1/1); -1 before the first.
  static float Endurance(const AnnouncedPlayer& player)
  {
    if (player.Count(UserMessages::ePlayerStatus, UserMessages::eVitals) == 0)
      return -1.0f;
    PacketData reader = player.Last(UserMessages::ePlayerStatus, UserMessages::eVitals);
    reader.mPosition = 2 + 4 * sizeof(float);
    return reader.GetFloat();
  }
  template <class Message>
  static Message Last(const AnnouncedPlayer& player, uint8_t id, uint8_t sub)
  {
    PacketData reader = player.Last(id, sub);
    Message message;
    EXPECT_EQ(CombatMessages::Decode(reader, message), 0);
    return message;
  }

  std::vector<Gunner> mGunners;
};
} // namespace

TEST_F(ServerCombatProgramTest, ARifleShotKillsAWolfTheOtherPlayerSees)
{
  Gunner& ann = mGunners[0];
  AnnouncedPlayer& bob = *mGunners[1].mPlayer;
  ASSERT_TRUE(Await([&] { return !ann.mNPCs.empty(); })) << mServer->Log();
  const uint32_t wolf = ann.mNPCs.begin()->first;
  Load(ann, kBall);
  // Once the wolf has settled on the ground, where the shooter last saw it, as of that message's
  // clock; should it still have moved, the next shot aims again.
  ASSERT_TRUE(Quiet([&] { return uint64_t(std::lround(ann.mNPCs.at(wolf).mZ * 10.0f)); }, 1000));
  auto dead = [&] { return ann.mPlayer->Count(NPCMessages::kNPCMessage, NPCMessages::eDeath) > 0; };
  uint32_t shots = 0;
  for (; shots < 3 && !dead(); ++shots)
  {
    ann.mPlayer->mClient->AcknowledgeCorrections();
    ShootDownAt(ann, ann.mNPCs.at(wolf), ann.mNPCClock);
    ASSERT_TRUE(Await([&] { return ann.Rounds(kRifle) == 9 - shots; })) << "the shot was taken" << mServer->Log();
    Await(dead, 2000);
  }
  ASSERT_TRUE(Await([&] {
    return dead() && ann.mPlayer->Count(UserMessages::ePlayerStatus, UserMessages::eExperience) > 0 &&
           bob.Count(UserMessages::eWeaponFireEvent, CombatMessages::eShot) == shots;
  })) << "rounds left " << ann.Rounds(kRifle) << ", the wolf last seen at " << ann.mNPCs.at(wolf).mX << " "
      << ann.mNPCs.at(wolf).mY << " " << ann.mNPCs.at(wolf).mZ << "\n"
      << mServer->Log();
  NPCMessages::Death death;
  PacketData deathMessage = ann.mPlayer->Last(NPCMessages::kNPCMessage, NPCMessages::eDeath);
  ASSERT_EQ(NPCMessages::Decode(deathMessage, death), 0);
  EXPECT_EQ(death.mID, wolf);
  CombatMessages::Shot shot = Last<CombatMessages::Shot>(bob, UserMessages::eWeaponFireEvent, CombatMessages::eShot);
  EXPECT_EQ(shot.mShooter, ann.mPlayer->mAccountId);
  EXPECT_EQ(shot.mWeaponType, kRifle);
  EXPECT_EQ(shot.mAmmo, kBall.Packed());
  EXPECT_EQ(shot.mSeed, kSeed);
  EXPECT_EQ(ann.mPlayer->Count(UserMessages::eWeaponFireEvent, CombatMessages::eShot), 0u) << "not back to the shooter";
  EXPECT_EQ(ann.Rounds(kRifle), 10u - shots);
  EXPECT_TRUE(Await([&] { return mServer->Log().find("ann hit a Wolf for ") != std::string::npos; }))
    << mServer->Log();
}

TEST_F(ServerCombatProgramTest, AClubKillsTheOtherPlayer)
{
  Gunner& ann = mGunners[0];
  AnnouncedPlayer& bob = *mGunners[1].mPlayer;
  const Fpt3 from = Spawn(mGunners[1]) + Fpt3(0, 0, 1);
  bob.Send(Encode(ClientActions::Strike(mGunners[1].mWeapons[kClub], from, Spawn(ann) - from,
                                        CombatMessages::eHitPlayer, ann.mPlayer->mAccountId, Spawn(ann))));

  ASSERT_TRUE(Await([&] {
    return ann.mPlayer->Count(UserMessages::ePlayerStatus, PlayerMessages::eLifeState) > 0 &&
           ann.mPlayer->Count(UserMessages::eWeaponFireEvent, CombatMessages::eSwing) > 0 &&
           mServer->Log().find("ann was killed by bob") != std::string::npos;
  })) << mServer->Log();
  PacketData lifeMessage = ann.mPlayer->Last(UserMessages::ePlayerStatus, PlayerMessages::eLifeState);
  PlayerMessages::LifeStatePacket life;
  ASSERT_EQ(PlayerMessages::Decode(lifeMessage, life), 0);
  EXPECT_FALSE(life.mAlive);
  EXPECT_EQ(life.mDeathCause, 2) << "killed by a player";
  CombatMessages::Swing swing =
    Last<CombatMessages::Swing>(*ann.mPlayer, UserMessages::eWeaponFireEvent, CombatMessages::eSwing);
  EXPECT_EQ(swing.mAttacker, bob.mAccountId);
  EXPECT_EQ(swing.mTarget, ann.mPlayer->mAccountId);
}

// A swing that costs more endurance than the swinger has still strikes, and takes all the
// endurance there is (the rules regain none in these tests).
TEST_F(ServerCombatProgramTest, AnExhaustedSwingStillHits)
{
  Gunner& ann = mGunners[0];
  AnnouncedPlayer& bob = *mGunners[1].mPlayer;
  const Fpt3 from = Spawn(mGunners[1]) + Fpt3(0, 0, 1);
  bob.Send(Encode(ClientActions::Strike(mGunners[1].mWeapons[kMaul], from, Spawn(ann) - from,
                                        CombatMessages::eHitPlayer, ann.mPlayer->mAccountId, Spawn(ann))));
  ASSERT_TRUE(Await([&] {
    return ann.mPlayer->Count(UserMessages::eWeaponFireEvent, CombatMessages::eSwing) > 0 &&
           mServer->Log().find("ann was killed by bob") != std::string::npos;
  })) << mServer->Log();
  ASSERT_TRUE(Await([&] { return Endurance(bob) == 0.0f; })) << Endurance(bob);
}

// A dead player who asks to live again is placed before it is told that it lives.
TEST_F(ServerCombatProgramTest, ARespawnedPlayerIsPlacedBeforeItIsToldItLives)
{
  AnnouncedPlayer& ann = *mGunners[0].mPlayer;
  AnnouncedPlayer& bob = *mGunners[1].mPlayer;
  const Fpt3 from = Spawn(mGunners[1]) + Fpt3(0, 0, 1);
  bob.Send(Encode(ClientActions::Strike(mGunners[1].mWeapons[kClub], from, Spawn(mGunners[0]) - from,
                                        CombatMessages::eHitPlayer, ann.mAccountId, Spawn(mGunners[0]))));
  ASSERT_TRUE(Await([&] { return ann.Count(UserMessages::ePlayerStatus, PlayerMessages::eLifeState) == 1; }))
    << mServer->Log();
  const std::vector<std::vector<uint8_t>>& messages = ann.mClient->Messages();
  const size_t death = messages.size();
  ann.Send(ClientActions::Respawn());
  ASSERT_TRUE(Await([&] { return ann.Count(UserMessages::ePlayerStatus, PlayerMessages::eLifeState) == 2; }))
    << mServer->Log();
  auto first = [&](uint8_t sub) {
    for (size_t i = death; i < messages.size(); ++i)
      if (messages[i][0] == UserMessages::ePlayerStatus && messages[i].size() > 1 && messages[i][1] == sub)
        return i;
    return messages.size();
  };
  const size_t placed = first(UserMessages::ePositionCorrection);
  const size_t alive = first(PlayerMessages::eLifeState);
  ASSERT_LT(alive, messages.size());
  EXPECT_LT(placed, alive);
  PacketData lifeMessage(messages[alive].data(), uint32_t(messages[alive].size()));
  lifeMessage.mPosition = 2;
  PlayerMessages::LifeStatePacket life;
  ASSERT_EQ(PlayerMessages::Decode(lifeMessage, life), 0);
  EXPECT_TRUE(life.mAlive);
  EXPECT_EQ(life.mDeathCause, 8) << "respawned";
}

TEST_F(ServerCombatProgramTest, AnExplosiveRoundChangesChunksBothPlayersReceive)
{
  Gunner& ann = mGunners[0];
  Gunner& bob = mGunners[1];
  // Beside the shooter, the other player is streamed the same part of the map.
  WalkTo(*bob.mPlayer, "bob", Spawn(ann) + Fpt3(0, 2, 0));
  Load(ann, kExplosive);
  // The map has streamed to both when a second passes without a new chunk message.
  ASSERT_TRUE(Await([&] { return ann.mChunks.mMessages > 0 && bob.mChunks.mMessages > 0; })) << mServer->Log();
  ASSERT_TRUE(Quiet([&] { return uint64_t(ann.mChunks.mMessages + bob.mChunks.mMessages); }, 1000));
  const std::set<uint64_t> annHad = ann.FullChunks();
  const std::set<uint64_t> bobHad = bob.FullChunks();

  // Into the ground beside the shooter, towards the middle of the map so that the blast lies
  // inside it, and 8 units across from the wolf (which stands beside the spawn on x) so that the
  // round does not strike the wolf; a client answers its corrections before it shoots.
  Fpt3 target = Spawn(ann);
  target.mX -= std::copysign(std::min(std::fabs(target.mX), 8.0f), target.mX);
  target.mY += target.mY > 0.0f ? -8.0f : 8.0f;
  ann.mPlayer->mClient->AcknowledgeCorrections();
  ShootDownAt(ann, target, ann.mNPCClock);
  auto news = [](const Gunner& gunner, const std::set<uint64_t>& had) {
    std::set<uint64_t> fresh;
    for (uint64_t digest : gunner.FullChunks())
      if (had.count(digest) == 0)
        fresh.insert(digest);
    return fresh;
  };
  // The map was quiet before the shot, so chunks that come in full afterwards changed since.
  ASSERT_TRUE(Await([&] {
    return ann.mPlayer->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) == 1 &&
           bob.mPlayer->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) == 1 &&
           !news(ann, annHad).empty() && !news(bob, bobHad).empty();
  })) << "blasts heard " << ann.mPlayer->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) << " and "
      << bob.mPlayer->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) << ", chunks changed "
      << news(ann, annHad).size() << " and " << news(bob, bobHad).size() << ", rounds left " << ann.Rounds(kRifle)
      << ", aimed at " << target.mX << " " << target.mY << " " << target.mZ << "\n"
      << mServer->Log();
  CombatMessages::CubesDamaged blast =
    Last<CombatMessages::CubesDamaged>(*bob.mPlayer, UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub);
  EXPECT_GE(blast.mExtent, 5);
  EXPECT_NEAR(blast.mCentre.mX, target.mX, 1.0f);
  EXPECT_NEAR(blast.mCentre.mY, target.mY, 1.0f);
  EXPECT_EQ(ann.mChunks.mBadRecords + bob.mChunks.mBadRecords, 0u);
}
