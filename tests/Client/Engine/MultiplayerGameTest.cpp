// The game client in a multiplayer game of the real Server, logged in through the real announce
// service: the local player takes the server's place and vitals, and a second player, a raw test
// client, is seen joining, moving along a known path behind the server clock, standing with its
// footsteps quiet, and leaving; the server's corrections hold the controller only when far.
#include "Support/AnnouncedServer.h"
#include "Support/HeadlessClient.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Console/Console.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

namespace
{
constexpr float kSpeed = 10.0f;   // units per second
constexpr float kLegTime = 1.0f;  // seconds along +x, then as long along +y
constexpr auto kMoveInterval = std::chrono::milliseconds(50);
constexpr uint32_t kMapSize = 128;
// The walk runs this high above where the server placed the mover: clear of the test world's hills,
// which the server would not let it walk into.
constexpr float kAboveGround = 40.0f;

// Where the mover is t seconds after it set off: along +x, then along +y.
Fpt3 PathAt(Fpt3 start, float t)
{
  t = std::clamp(t, 0.0f, 2 * kLegTime);
  if (t <= kLegTime)
    return start + Fpt3(kSpeed * t, 0, 0);
  return start + Fpt3(kSpeed * kLegTime, kSpeed * (t - kLegTime), 0);
}

float DistanceToSegment(Fpt3 p, Fpt3 a, Fpt3 b)
{
  Fpt3 ab = b - a;
  float t = std::clamp((p - a).Dot(ab) / ab.Dot(ab), 0.0f, 1.0f);
  Fpt3 off = p - (a + ab * t);
  return std::sqrt(off.Dot(off));
}

float DistanceToPath(Fpt3 p, Fpt3 start)
{
  Fpt3 corner = PathAt(start, kLegTime);
  return std::min(DistanceToSegment(p, start, corner), DistanceToSegment(p, corner, PathAt(start, 2 * kLegTime)));
}

// The mover's client, run on a thread of its own beside the game client's frames as another
// player's would be. It reports where it is every kMoveInterval, whatever the frame rate, and
// takes the next 0.5-unit step of the path only once the game client has drawn a frame since the
// last one: on a busy machine it walks slower rather than in longer steps, and the game client
// shows every step. At the end of the path it stands, reporting where it stands, until stopped. A
// correction (the server puts a player back when a move is refused) is answered as a client does,
// and the walk goes on from the step the server put it at.
class Walker
{
public:
  static constexpr int kSteps = int(2 * kLegTime / std::chrono::duration<float>(kMoveInterval).count());

  // The mover is the walker's alone until it is stopped.
  Walker(HeadlessClient& mover, Fpt3 start)
      : mMover(mover)
      , mStart(start)
      , mThread([this] { Run(); })
  {
  }
  ~Walker() { Stop(); }

  void Stop()
  {
    mStop = true;
    if (mThread.joinable())
      mThread.join();
  }
  // The game client drew a frame.
  void FrameDrawn() { ++mFrames; }
  // Its last report was the stand at the end of the path.
  bool Standing() const { return mStanding; }

private:
  static float StepTime(int step) { return float(step) * std::chrono::duration<float>(kMoveInterval).count(); }

  // The step that stands nearest the point.
  int NearestStep(Fpt3 p) const
  {
    int nearest = 0;
    for (int step = 1; step <= kSteps; ++step)
      if ((PathAt(mStart, StepTime(step)) - p).Length() < (PathAt(mStart, StepTime(nearest)) - p).Length())
        nearest = step;
    return nearest;
  }

  void Run()
  {
    size_t corrections = mMover.Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection);
    int step = 0;
    int framesAtStep = mFrames;
    while (!mStop)
    {
      mMover.Calc();
      if (size_t now = mMover.Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection);
          now != corrections)
      {
        corrections = now;
        mMover.AcknowledgeCorrections();
        step = NearestStep(*mMover.LastCorrection());
      }
      const float t = StepTime(step);
      const Fpt3 velocity = t < kLegTime ? Fpt3(kSpeed, 0, 0) : t < 2 * kLegTime ? Fpt3(0, kSpeed, 0) : Fpt3();
      mMover.Move(PathAt(mStart, t), velocity, 1);
      mStanding = step == kSteps;
      if (step < kSteps && mFrames != framesAtStep)
      {
        ++step;
        framesAtStep = mFrames;
      }
      std::this_thread::sleep_for(kMoveInterval);
    }
  }

  HeadlessClient& mMover;
  const Fpt3 mStart;
  std::atomic<int> mFrames{0};
  std::atomic<bool> mStanding{false};
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

bool ConsoleShows(const std::string& line)
{
  const auto& history = gConsole->History();
  return std::find(history.begin(), history.end(), line) != history.end();
}

class MultiplayerGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // A map the client meshes around the spawn, so the local player stands on collision terrain.
    ASSERT_TRUE(mGame.Start({}, ServerTestWorld::kContent, 8, kMapSize));
    ASSERT_EQ(mHarness.Initialize(), 0);
    // The player starts with full vitals; emptied here, they fill when the server's vitals arrive.
    gLocalPlayer->mVitals = UserMessages::Vitals();
  }

  // Until the server's vitals and its placement of the new player have arrived.
  bool WaitForServerPlayer()
  {
    return RunUntil([] {
      return gLocalPlayer->mVitals.mHealth > 0.0f && gLocalPlayer->mPosition != LocalPlayer::kStartPosition;
    });
  }

  // Logs the game client in to the service on its own network through the front end, and joins
  // the listed server.
  bool JoinWithClient(const std::string& name)
  {
    mHarness.UseAnnounceService(mGame.Service().Port(), mGame.Service().KeyText());
    return mHarness.LogInToService(name, "secret", true) && mHarness.JoinListedServer(0);
  }

  // Runs frames (and the mover's network) until done.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kStateWait)
  {
    return mHarness.RunUntil(
      [&] {
        if (mMover)
          mMover->Calc();
        return done();
      },
      limit);
  }

  std::string ClientLog() const
  {
    std::ifstream in(mHarness.Home().File("Vostrel.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // One frame of the game client, while a raw client waits.
  void OneFrame()
  {
    bool ran = false;
    mHarness.RunUntil([&] { return std::exchange(ran, true); });
  }

  AnnouncedServer mGame;
  SinglePlayerHarness mHarness;
  std::unique_ptr<HeadlessClient> mMover;
};

TEST_F(MultiplayerGameTest, ASecondPlayerIsSeenJoiningMovingStandingAndLeaving)
{
  ASSERT_TRUE(JoinWithClient("Watcher")) << ClientLog();
  // The local player takes the server's place and vitals, and acknowledges the placement.
  ASSERT_TRUE(WaitForServerPlayer()) << mGame.Server().Log();
  const auto& sent = mHarness.Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<int, int>{eJump, eCorrectionAck}), sent.end());
  EXPECT_TRUE(gLocalPlayer->mControls.mFreezeCounting);

  mMover = std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(1));
  auto poll = [this] { OneFrame(); };
  ASSERT_TRUE(mMover->LogInToService("127.0.0.1", mGame.Service().Port(), mGame.Service().Key(), "Mover", "secret",
                                     true, 20000, poll));
  ASSERT_TRUE(mMover->JoinListed(uint16_t(mMover->Service().GetServers().front().mPort)));
  ASSERT_TRUE(mMover->EnterGame(0, 20000, poll)) << mGame.Server().Log();
  ASSERT_TRUE(RunUntil([&] { return mMover->LastCorrection().has_value(); }));
  ASSERT_TRUE(RunUntil([] { return ConsoleShows("%ff00ffffMover has joined the game"); }));
  int32_t account = mMover->Service().GetAccount().mAccountId;
  ASSERT_NE(gEntities->FindEntity(account), nullptr);

  const Fpt3 start = *mMover->LastCorrection() + Fpt3(0, 0, kAboveGround);
  mMover->AcknowledgeCorrections();
  int checkedFrames = 0;
  int audibleFrames = 0;
  float worst = 0.0f;
  // Walks the two legs, then stands; frames are checked until the stand has been shown (the
  // game client's render time may lag the walk by far more than a frame on a busy machine).
  Walker walker(*mMover, start);
  ASSERT_TRUE(mHarness.RunUntil(
    [&] {
      walker.FrameDrawn();
      Entity* mover = gEntities->FindEntity(account);
      if (mover == nullptr)
        return true;
      // A frame moves the other players before it advances the clock and takes in the network's
      // new snapshots: placed again at this render time, the mover stands where the next frame
      // shows it, from the snapshots the check reads.
      int32_t renderTime = gConnection->RenderTime();
      mover->Interpolate(renderTime);
      const auto& snapshots = mover->mSnapshots;
      if (snapshots.size() >= 2 && snapshots[0].mOwnMovement && snapshots[1].mOwnMovement &&
          ClockDelta(renderTime, snapshots[0].mClock) >= 0 && ClockDelta(snapshots[1].mClock, renderTime) >= 0)
      {
        float distance = DistanceToPath(mover->Position(), start);
        worst = std::max(worst, distance);
        ++checkedFrames;
      }
      audibleFrames += mover->FootstepsAudible() ? 1 : 0;
      if (!walker.Standing() || snapshots.empty())
        return false;
      const EntitySnapshot& shown = snapshots.front();
      return shown.mVelocity == Fpt3() && (shown.mPosition - PathAt(start, 2 * kLegTime)).Length() < 0.5f &&
             ClockDelta(renderTime, shown.mClock) >= 0;
    },
    2 * kStateWait));
  walker.Stop();
  EXPECT_LE(worst, 0.5f) << "in " << checkedFrames << " frames";
  EXPECT_GE(checkedFrames, 5) << "frames shown between two snapshots of the walk";
  EXPECT_GT(audibleFrames, 0) << "footsteps while it walks";
  Entity* mover = gEntities->FindEntity(account);
  ASSERT_NE(mover, nullptr);
  EXPECT_LT(DistanceToPath(mover->Position(), start), 0.5f);
  EXPECT_FALSE(mover->FootstepsAudible()) << "standing still";

  mMover->Disconnect();
  ASSERT_TRUE(RunUntil([] { return ConsoleShows("%ff00ffffMover has left the game"); })) << mGame.Server().Log();
  EXPECT_EQ(gEntities->FindEntity(account), nullptr);
}

// After the game start the local player is the server's new player; a correction 150 units from
// where the player stands leaves the controller alone, 250 units holds it for 1.5 s, and each
// correction is acknowledged (0B 00).
TEST_F(MultiplayerGameTest, FarCorrectionsHoldTheControllerAndEveryCorrectionIsAcknowledged)
{
  ASSERT_TRUE(JoinWithClient("Jumper")) << ClientLog();
  ASSERT_TRUE(WaitForServerPlayer()) << mGame.Server().Log();
  // A new player of the test world: full vitals, no experience, and only what the first spawn gave.
  const LocalPlayer& player = *gLocalPlayer;
  for (float vital : {player.mVitals.mHealth, player.mVitals.mFood, player.mVitals.mEndurance, player.mVitals.mBreath})
    EXPECT_NEAR(vital, 100.0f, 1.0f);
  EXPECT_EQ(player.mExperience, 0.0f);
  EXPECT_EQ(player.mLevel, 0);
  EXPECT_TRUE(player.mInventory.mWeapons.empty());
  EXPECT_TRUE(player.mInventory.mAmmoStacks.empty());
  ASSERT_EQ(player.mInventory.mItems.size(), 1u);
  EXPECT_EQ(player.mInventory.mItems[0].mTypeID, ObjectID(eMaterial, AnnouncedServer::kStoneMaterial));
  EXPECT_EQ(player.mInventory.mItems[0].mCount, AnnouncedServer::kStarterStones);
  EXPECT_NE(player.mInventory.mItems[0].mInvID, 0u);
  EXPECT_TRUE(player.mInventory.mArmorPieces.empty());
  EXPECT_TRUE(player.mInventory.mWorldObjects.empty());
  EXPECT_TRUE(player.mAlive);

  const std::vector<uint8_t> ack{0x0B, 0x00};
  auto acks = [&] { return std::count(mHarness.SentMessages().begin(), mHarness.SentMessages().end(), ack); };
  struct Case
  {
    float mDistance;
    bool mHolds;
  };
  for (const Case& c : {Case{150.0f, false}, Case{250.0f, true}})
  {
    // The spawn placement's hold, and the last case's, run out first.
    ASSERT_TRUE(RunUntil([] { return gLocalPlayer->Movement().mHoldTime <= 0.0f; }));
    // The player comes to rest on the ground before it is moved away.
    ASSERT_TRUE(RunUntil([] { return gLocalPlayer->Movement().mGroundContact && gLocalPlayer->mVelocity.Length() < 0.5f; }));
    const Fpt3 server = gLocalPlayer->mPosition;
    const auto before = acks();
    // The player stands far from where the server has it and says so; the server puts it back.
    gLocalPlayer->SetPosition(server + Fpt3(c.mDistance, 0, 0));
    PositionPacket moved;
    moved.mPosition = gLocalPlayer->mPosition;
    gConnection->SendToServer(Encode(moved));
    ASSERT_TRUE(RunUntil([&] { return acks() > before; })) << mGame.Server().Log();
    EXPECT_EQ(acks(), before + 1) << "one acknowledgement, 0B 00, for the one correction";
    EXPECT_LT((gLocalPlayer->mPosition - server).Length(), 0.5f) << c.mDistance;
    const float hold = gLocalPlayer->Movement().mHoldTime;
    if (c.mHolds)
    {
      EXPECT_GT(hold, 1.0f) << c.mDistance;
      EXPECT_LE(hold, LocalPlayer::kCorrectionHold) << c.mDistance;
    }
    else
      EXPECT_LE(hold, 0.0f) << c.mDistance;
  }
}
} // namespace
