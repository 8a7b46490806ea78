#pragma once
// The whole server under players: the real Server and its announce service (AnnouncedServer) on a
// world whose content keeps 100 deer alive with a periodic script, and headless clients with
// accounts of their own who play as people do. Each client acts ten times a second, in turn with
// the others: it walks a small circle and takes the next action of its round (mine, fill the hole
// again, place a cube, take it away, shoot the nearest deer, strike the nearest player or deer,
// work a furnace, drop ore, pick up a dropped bag). The same clients standing idle give the anchor.
// Trading, they gather near the centre's chests and furnaces and add the item messages at about
// the server's allowance: logs into a chest and out again, dropped logs, crafting, and trades
// with a partner (players 2k and 2k + 1), each round's invitation watched for.
//
// The server writes every frame's work time to a file (Server/Engine/FrameWorkFile.h); a phase's
// frames are those whose time stamps fall inside it. For the soak benchmark and its test. One
// thread.

#include "Support/AnnouncedServer.h"
#include "Support/ClientActions.h"
#include "Support/FixtureScripts.h"
#include "Support/HeadlessClient.h"
#include "Support/ObjectStreamClient.h"
#include "Support/StateWait.h"

#include "Server/Engine/FrameWorkFile.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class ServerSoak
{
public:
  // What a phase of the run measured.
  struct Phase
  {
    std::vector<double> mWorkMs; // each frame's work, in the order the frames ran
    double mSeconds = 0.0;
    uint64_t mMessagesIn = 0;  // game messages the clients received
    uint64_t mBytesIn = 0;
    uint64_t mMessagesOut = 0; // messages the clients sent
    uint64_t mBytesOut = 0;

    double Percentile(double fraction) const
    {
      if (mWorkMs.empty())
        return 0.0;
      std::vector<double> sorted = mWorkMs;
      size_t at = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())));
      std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
      return sorted[at];
    }
    double Largest() const { return mWorkMs.empty() ? 0.0 : *std::max_element(mWorkMs.begin(), mWorkMs.end()); }
    double PerSecond(uint64_t count) const { return mSeconds > 0.0 ? double(count) / mSeconds : 0.0; }
  };

  // What the log and the process showed after the run.
  struct Health
  {
    size_t mLongFrames = 0;              // "Excessively long frame time" lines
    std::vector<std::string> mErrors;    // lines with "Error: "
    size_t mRefusedItemLines = 0;        // lines of item messages beyond the allowance (a player's at most one a second)
    int mDroppedClients = 0;             // clients whose connection ended (before they left)
    uint64_t mInvitations = 0;           // trade invitations sent while trading
    uint64_t mLostInvitations = 0;       // of them, those the partner never heard of
    long mResidentBeforeKB = 0;          // the server's resident memory before the players came
    long mResidentEarlyKB = 0;           // early in the busy phase
    long mResidentEndKB = 0;             // and at its end
  };

  // Object and material indices of the content, in the order it declares them.
  static constexpr int32_t kFurnace = 0, kBag = 1, kChest = 2;
  static constexpr int32_t kStone = 5, kLog = 10, kOre = 11;
  static constexpr int32_t kGun = 0, kClub = 1;
  static constexpr int kDeer = 100;

  // The service and the server for `clients` players, each logged in to the service with an account
  // of its own and in the game; false (with the server's log) when any step failed.
  testing::AssertionResult Start(int clients)
  {
    std::filesystem::create_directories(mGame.ServerHome() / "data/shared/models");
    std::ofstream(mGame.ServerHome() / "data/shared/models/box.tkel", std::ios::binary) << ModelFileBytes(SquareContent());
    mFrameFile = mGame.ServerHome() / "frames.txt";
    testing::AssertionResult started = mGame.Start(
      {std::string(FrameWorkFile::kEnvironmentName) + "=" + mFrameFile.string()}, kContent, clients);
    if (!started)
      return started;
    if (!mGame.Server().WaitForLog("Script: deer " + std::to_string(kDeer), std::chrono::seconds(30)))
      return testing::AssertionFailure() << "the deer did not come\n" << mGame.Server().Log();
    mResidentBeforeKB = ResidentKB();
    for (int i = 0; i < clients; ++i)
      mPlayers.push_back(std::make_unique<Player>(i));
    // The players come in waves: each logs in to the service (a password hash the service works
    // out), enters the game and then ends its service link, so that the service's connections and
    // a busy machine's time for the hashes stay within bounds however many players there are.
    AnnounceServiceProcess& service = mGame.Service();
    for (size_t first = 0; first < mPlayers.size(); first += kServiceWave)
    {
      const size_t end = std::min(mPlayers.size(), first + kServiceWave);
      for (size_t i = first; i < end; ++i)
        mPlayers[i]->mClient.Service().Start("127.0.0.1", service.Port(), service.Key(), "soak" + std::to_string(i),
                                             "secret", true);
      const auto waveLoggedIn = [&] {
        for (size_t i = first; i < end; ++i)
          if (!mPlayers[i]->mClient.Service().IsDone())
            return false;
        return true;
      };
      if (!PumpUntil([this] { PollClients(); }, waveLoggedIn, int(kStateWait.count())))
        return testing::AssertionFailure() << "not every client logged in to the service\n" << service.Log();
      for (size_t i = first; i < end; ++i)
      {
        Player& player = *mPlayers[i];
        if (!Enter(player))
          return testing::AssertionFailure() << "soak" << i << " did not enter the game (service login "
                                             << (player.mClient.Service().IsAccepted() ? "accepted" : "refused")
                                             << ")\n" << service.Log() << mGame.Server().Log();
        player.mClient.Service().Close();
      }
    }
    if (!PumpUntil([this] { Poll(); }, [this] { return Equipped(); }, int(kStateWait.count())))
    {
      testing::AssertionResult failure = testing::AssertionFailure();
      for (const std::unique_ptr<Player>& player : mPlayers)
        failure << "soak" << player->mIndex << ": spawn " << player->mHome.has_value() << " gun " << player->mGun
                << " club " << player->mClub << " rounds " << player->mAmmo.has_value() << "\n";
      return failure << mGame.Server().Log();
    }
    return testing::AssertionSuccess();
  }

  // The clients stay connected and read what comes for that long, sending nothing but the
  // acknowledgement of the correction a server sends each second to a player who does not move.
  // When `until` is given, the phase goes on after those seconds until it holds (a test waits on
  // what the server did, not on how fast it did it), at most kStateWait longer.
  Phase Idle(double seconds, const std::function<bool()>& until = {}) { return Run(seconds, false, until); }
  // The clients play for that long (and until `until` holds, as above); the server's resident
  // memory is read at `earlySeconds` too.
  Phase Play(double seconds, double earlySeconds, const std::function<bool()>& until = {})
  {
    mEarlySeconds = earlySeconds;
    return Run(seconds, true, until);
  }
  // As Play, with the item messages and trades besides.
  Phase Trade(double seconds, double earlySeconds, const std::function<bool()>& until = {})
  {
    mTrading = true;
    for (std::unique_ptr<Player>& player : mPlayers)
      if (size_t(player->mIndex ^ 1) < mPlayers.size())
      {
        player->mPartner = mPlayers[size_t(player->mIndex ^ 1)].get();
        player->mInviting = player->mIndex % 2 == 0;
      }
    Phase phase = Play(seconds, earlySeconds, until);
    mTrading = false;
    return phase;
  }
  // Every player leaves at once, telling the server; true when the server has seen each of them go.
  bool Leave()
  {
    mDroppedBeforeLeaving = DroppedClients();
    for (std::unique_ptr<Player>& player : mPlayers)
      player->mClient.Disconnect();
    const auto gone = [this] {
      size_t count = 0;
      for (size_t at = mGame.Server().Log().find("User Disconnected: "); at != std::string::npos;
           at = mGame.Server().Log().find("User Disconnected: ", at + 1))
        ++count;
      return count >= mPlayers.size();
    };
    return PumpUntil([this] { PollClients(); }, gone);
  }
  // Game messages the clients received so far.
  uint64_t MessagesIn() const { return Totals()[0]; }

  // Stops the server as a host does (SIGINT) and reads its log and the frame file; the frames of
  // the phases (given in the order they ran) are filled in.
  Health Stop(std::vector<Phase*> phases)
  {
    Health health;
    health.mResidentBeforeKB = mResidentBeforeKB;
    health.mResidentEarlyKB = mResidentEarlyKB;
    health.mResidentEndKB = mResidentEndKB;
    health.mDroppedClients = mDroppedBeforeLeaving ? *mDroppedBeforeLeaving : DroppedClients();
    for (const std::unique_ptr<Player>& player : mPlayers)
    {
      health.mInvitations += player->mInvitations;
      health.mLostInvitations += player->mLostInvitations;
    }
    mGame.Server().Signal(SIGINT);
    mGame.Server().WaitForExit();
    std::istringstream log(mGame.Server().Log());
    for (std::string line; std::getline(log, line);)
    {
      health.mLongFrames += line.find("Excessively long frame time") != std::string::npos ? 1 : 0;
      health.mRefusedItemLines += line.find("Refused item message from ") != std::string::npos ? 1 : 0;
      if (line.find("Error: ") != std::string::npos)
        health.mErrors.push_back(line);
    }
    std::ifstream frames(mFrameFile);
    int64_t stamp = 0, workUs = 0;
    while (frames >> stamp >> workUs)
      for (size_t i = 0; i < std::min(phases.size(), mPhaseWindows.size()); ++i)
        if (stamp >= mPhaseWindows[i].first && stamp < mPhaseWindows[i].second)
          phases[i]->mWorkMs.push_back(double(workUs) / 1000.0);
    return health;
  }

  // Messages of that id and sub-type the players received, since they entered the game.
  uint64_t Received(uint8_t id, uint8_t sub) const
  {
    uint64_t count = 0;
    for (const std::unique_ptr<Player>& player : mPlayers)
    {
      auto found = player->mKinds.find(uint16_t(id << 8 | sub));
      count += found != player->mKinds.end() ? found->second : 0;
    }
    return count;
  }

  ProgramProcess& Server() { return mGame.Server(); }
  // The server's resident memory now, and the most it has held, in KiB.
  long ResidentKB() { return StatusKB("VmRSS:"); }
  long PeakResidentKB() { return StatusKB("VmHWM:"); }
  const std::filesystem::path& FrameFile() const { return mFrameFile; }

private:
  // The content: the test world's materials and regions with fuel, ore and ingots; a gun and a
  // club every new player gets with rounds, logs and ore (the club all but harmless, so that players
  // live through the run); furnaces and chests at the centre; the bag dropped items come in; and
  // deer that do no harm, kept at kDeer by a periodic script.
  static inline const std::string kContent = FixtureScripts::kTexturedMaterial + FixtureScripts::kRecipe +
                                             FixtureScripts::kObjectType + FixtureScripts::kScout + R"(
ObjectRefArray gDeer;
uint gDeerMade = 0;

#if SERVER
void AddRegion(const string &in rock)
{
  SubRegionData sub;
  sub.mSoilName = "Dirt";
  sub.mRiverbedName = "Sand";
  sub.mTopsoil.Add("Grass", 1.5);
  sub.mRock.Add(rock, 0.7);
  sub.mRock.Add("Stone", 1.5);
  RegionData region;
  region.AddSubRegion(sub);
  gWorldMap.AddRegion(region);
}

int GiveKit(User@ user)
{
  user.AddWeapon("Gun", 1.0f, 1);
  user.AddWeapon("Club", 1.0f, 1);
  user.AddAmmo("Pellet", "Plain", 100000);
  user.AddMaterial("Log", 1000.0f);
  user.AddMaterial("Ore", 1000.0f);
  return 0;
}

// Deer come back at once, at places spread over the middle of the map whether players stand near
// or not: the map is too small for spawns out of the players' sight. They walk slowly, so that few
// stray past its edge, where the world ends them.
int KeepDeer()
{
  gDeer.Validate();
  while (gDeer.GetCount() < 100)
  {
    int x = int((gDeerMade * 37) % 32) - 16;
    int y = int((gDeerMade * 53) % 32) - 16;
    gDeerMade++;
    int ground = 0;
    gVoxelTree.FindHighestVoxel(x, y, ground);
    NPC@ deer = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Deer"));
    Matrix place = deer.mModelView;
    place.mPos = Fpt3(x, y, ground);
    deer.mModelView = place;
    gNPCs.FinalizeNPC(deer);
    gDeer.AddNPC(deer);
    if (gDeerMade == 100)
      gScript.Log("deer 100");
  }
  return 0;
}

)" + FixtureScripts::Place() + R"(
int PlaceFurnacesAndChests()
{
  for (int i = 0; i < 4; i++)
  {
    Place("furnace", 4.0f * i, 0.0f);
    Place("chest", 4.0f * i, 4.0f);
  }
  return 0;
}
#endif

void AddWeapons()
{
  WeaponData gun;
  gun.mName = "Gun";
  gun.mEditorName = "Gun";
  ProjectileAttack shot;
  shot.mProjectileSpeed = 300;
  gun.AddAttack(shot);
  Magazine clip;
  clip.mAmmoEditorName = "Pellet";
  clip.mClipSize = 30;
  gun.AddMagazine(clip);
  gWeapons.AddWeapon(gun);

  WeaponData club;
  club.mName = "Club";
  club.mEditorName = "Club";
  MeleeAttack swing;
  swing.mAttackRange = 1000;
  swing.mAttackDamage = DamageData(0.05, 0.05);
  club.AddAttack(swing);
  gWeapons.AddWeapon(club);

  AmmoData pellet;
  pellet.mName = "Pellet";
  pellet.mEditorName = "Pellet";
  pellet.AddSubType("Plain");
  gWeapons.AddAmmo(pellet);
  AmmoSubType plain;
  plain.mName = "Plain";
  plain.mEditorName = "Plain";
  gWeapons.AddAmmoSubType(plain);
}

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Slate",
                         "Dirt", "Grass", "Sand", "Log", "Ore", "Ingot"};
  array<string> textures = {"Sky", "Water", "Water", "Water", "Water", "Stone", "Stone", "Dirt", "Dirt", "Sand",
                            "Dirt", "Stone", "Stone"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i], textures[i], names[i] == "Log" ? 10.0f : 0.0f);
  AddRecipe("Ore", "Ingot", 1.0f, 0.2f);
  AddWeapons();
  AddScout();

  ObjectData@ furnace = AddType("furnace", eFurnace);
  furnace.mCapacityFuel = 100.0f;
  furnace.mCapacityRecipe = 10.0f;
  furnace.mFuelUsage = 1.0f;
  gObjects.AddObjectData(furnace);
  ObjectData@ bag = AddType("bag", eContainer);
  bag.mNonPhysicalContainer = true;
  gObjects.AddObjectData(bag);
  ObjectData@ chest = AddType("chest", eContainer);
  gObjects.AddObjectData(chest);
#if SERVER
  gObjects.SetDefaultAmmoObject("bag");
  AddRegion("Slate");
  AddRegion("Stone");
  Faction herd;
  herd.mName = "Herd";
  gNPCs.AddFaction(herd);
  Faction player;
  player.mName = "Player";
  gNPCs.AddFaction(player);
  NPCData deer;
  deer.mName = "Deer";
  deer.mEditorName = "DEER";
  deer.mModelName = "Models\\box.tkel";
  deer.mFactionName = "herd";
  deer.mAttackDamagePeircing = 0.0f;
  deer.mAttackDamageBlunt = 0.0f;
  deer.mSpeed = 1.0f;
  gNPCs.AddNPC(deer);
  gUsers.AddFirstSpawnScript(GiveKit);
  gScript.AddWorldGenScript(PlaceFurnacesAndChests);
  gScript.AddPeriodicScript(KeepDeer, 0.5f);
#endif
  return 0;
}
)";

  static constexpr size_t kServiceWave = 64;
  static constexpr double kActionSeconds = 0.1;
  static constexpr int kCircleSteps = 32;
  static constexpr float kCircleRadius = 1.5f;
  static constexpr float kStepLength = 0.5f;
  static constexpr float kHomeReach = 24.0f; // the map reaches 32 units from its centre
  static constexpr int kShotsPerLoad = 20;
  static constexpr double kRespawnSeconds = 5.0;
  // Trading: where the players gather (around the chests and furnaces), what each message moves,
  // the pause between trade rounds and how long an invitation may take before it counts as lost.
  static constexpr float kMeetX = 6.0f, kMeetY = 2.0f, kMeetRadius = 5.0f;
  static constexpr float kLogsMoved = 0.5f;
  static constexpr float kCraftAmount = 0.1f;
  static constexpr double kRoundPause = 0.3;
  static constexpr double kInvitationPatience = 5.0;
  static constexpr uint8_t kAcceptRequest = 3, kInviteToTrade = 12; // the interact requests

  // The actions of a player's round, one a turn.
  enum class Action { eMine, eFill, eCube, eUncube, eShoot, eStrike, eSmelt, eDrop, ePickUp, eCount };
  // The item messages of a trading player's round, besides the trades.
  enum class ItemAction { eOpenChest, eLogsIn, eLogsOut, eDropLogs, eCraft, eCount };
  enum class TradeStep { eNone, eInvited, eOpen, eAccepted };

  struct Player
  {
    explicit Player(int index)
        : mIndex(index)
        , mClient(HeadlessClient::LoopbackAddress(index))
    {
    }
    int mIndex;
    HeadlessClient mClient;
    int32_t mAccountId = 0;
    std::optional<Fpt3> mHome;   // centre of the walk: the spawn, or where the server last put it
    Fpt3 mPosition;
    bool mAlive = true;
    uint32_t mGun = 0, mClub = 0;     // inventory ids
    std::optional<uint32_t> mAmmo;    // the rounds, packed
    int mStep = 0;
    int mAction = 0;
    int mSmeltStep = 0;
    int mShots = kShotsPerLoad;
    int mStrikes = 0;
    double mNextTurn = 0.0;
    double mNextRespawn = 0.0;
    ObjectStreamClient mObjects;
    std::map<uint32_t, Fpt3> mDeer;
    uint32_t mLogs = 0;          // inventory id of the logs
    uint32_t mChestLogs = 0;     // the logs' stack in the chest last shown
    int mItemAction = 0;
    Player* mPartner = nullptr;  // while trading
    bool mInviting = false;      // this player invites in the next round
    TradeStep mTradeStep = TradeStep::eNone;
    double mStepSince = 0.0;
    uint64_t mInvitations = 0, mLostInvitations = 0;
    uint64_t mMessagesIn = 0, mBytesIn = 0, mMessagesOut = 0, mBytesOut = 0;
    std::unordered_map<uint16_t, uint64_t> mKinds; // messages received by id and sub-type

    void Send(const PacketData& message)
    {
      mClient.Send(message);
      ++mMessagesOut;
      mBytesOut += message.Size();
    }
  };

  bool Equipped()
  {
    return std::all_of(mPlayers.begin(), mPlayers.end(), [](const std::unique_ptr<Player>& player) {
      return player->mHome && player->mGun != 0 && player->mClub != 0 && player->mAmmo;
    });
  }

  bool Enter(Player& player)
  {
    HeadlessClient& client = player.mClient;
    player.mAccountId = client.Service().GetAccount().mAccountId;
    uint16_t port = client.Service().GetServers().empty() ? 0 : uint16_t(client.Service().GetServers().front().mPort);
    return client.Service().IsAccepted() && client.JoinListed(port) &&
           client.EnterGame(0, int(kStateWait.count()), [this, &player] { PollOthers(player); });
  }

  void PollClients()
  {
    for (std::unique_ptr<Player>& player : mPlayers)
      player->mClient.Calc();
  }
  void PollOthers(const Player& busy)
  {
    for (std::unique_ptr<Player>& player : mPlayers)
      if (player.get() != &busy)
        Read(*player);
  }
  void Poll()
  {
    for (std::unique_ptr<Player>& player : mPlayers)
      Read(*player);
  }

  // Takes what arrived and learns from it: where the server put the player, whether it lives, its
  // weapons and rounds, the objects and the deer.
  void Read(Player& player)
  {
    player.mClient.Calc();
    for (const std::vector<uint8_t>& bytes : player.mClient.TakeMessages())
    {
      ++player.mMessagesIn;
      player.mBytesIn += bytes.size();
      if (bytes.size() < 2)
        continue;
      ++player.mKinds[uint16_t(bytes[0] << 8 | bytes[1])];
      PacketData message(bytes.data(), uint32_t(bytes.size()));
      message.mPosition = 2;
      if (bytes[0] == UserMessages::ePlayerStatus && bytes[1] == UserMessages::ePositionCorrection)
      {
        player.mHome = player.mPosition = message.GetFpt3();
        player.Send(EncodeCorrectionAck());
      }
      else if (bytes[0] == PlayerMessages::ePlayerStatus && bytes[1] == PlayerMessages::eLifeState)
        player.mAlive = message.GetByte() != 0;
      else if (bytes[0] == PlayerMessages::eInventory && bytes[1] == PlayerMessages::eWeaponItem)
        ReadWeapon(player, message);
      else if (bytes[0] == PlayerMessages::eInventory && bytes[1] == PlayerMessages::eAmmoItem)
      {
        message.GetUInt();
        player.mAmmo = message.GetUInt();
      }
      else if (bytes[0] == PlayerMessages::eInventory && bytes[1] == PlayerMessages::eItem)
        ReadItem(player, message);
      else if (bytes[0] == UserMessages::eWindow)
        ReadWindow(player, message, bytes[1]);
      else if (bytes[0] == UserMessages::eConsole)
        ReadConsole(player, message);
      else if (bytes[0] == ObjectMessages::kObjectMessage)
        player.mObjects.Receive(bytes);
      else if (bytes[0] == NPCMessages::kNPCMessage)
        ReadDeer(player, message, bytes[1]);
    }
  }
  static void ReadWeapon(Player& player, PacketData& message)
  {
    int32_t type = message.GetInt();
    uint32_t invID = message.GetUInt();
    if (message.IsBad())
      return;
    (type == kGun ? player.mGun : player.mClub) = invID;
  }
  static void ReadItem(Player& player, PacketData& message)
  {
    message.GetFloat();
    uint8_t type = message.GetByte();
    int32_t index = message.GetInt();
    uint32_t invID = message.GetUInt();
    if (!message.IsBad() && type == eMaterial && index == kLog)
      player.mLogs = invID;
  }
  // The chest's logs, and the trade's course: an invitation answered at once; as the trade opens
  // the inviting side offers logs and accepts, the other side accepts once it hears of that (an
  // offer that comes after an acceptance would undo it); the next round after it closed.
  void ReadWindow(Player& player, PacketData& message, uint8_t sub)
  {
    if (sub == UserMessages::eContainerContents)
    {
      message.GetInt();
      ObjectArray contents;
      contents.Load(message);
      player.mChestLogs = 0;
      for (uint32_t i = 0; i < contents.GetObjectCount(); ++i)
        if (contents.GetObjectAt(i)->mTypeID == ObjectID(eMaterial, uint32_t(kLog)))
          player.mChestLogs = contents.GetObjectAt(i)->mInvID;
    }
    else if (sub == InteractMessages::eRequest && player.mPartner != nullptr &&
             message.GetByte() == InteractMessages::eTradeRequest)
      player.Send(Encode(InteractRequestPacket{kAcceptRequest, message.GetInt(), InteractMessages::eTradeRequest, {}}));
    else if (sub == InteractMessages::eTradeOpen && player.mPartner != nullptr)
    {
      player.mTradeStep = TradeStep::eOpen;
      if (player.mInviting)
      {
        player.Send(Encode(TradePacket{0, {1, player.mLogs, kLogsMoved}, 0}));
        Accept(player);
      }
    }
    else if (sub == InteractMessages::eTrade && message.GetByte() == InteractMessages::eTradeClosed)
    {
      player.mTradeStep = TradeStep::eNone;
      player.mStepSince = mNow;
      player.mInviting = !player.mInviting;
    }
  }
  static void Accept(Player& player)
  {
    for (uint8_t state : {1, 2})
      player.Send(Encode(TradePacket{1, {}, state}));
    player.mTradeStep = TradeStep::eAccepted;
  }
  static void ReadConsole(Player& player, PacketData& message)
  {
    static const std::string kAccepted = " accepted trade";
    message.mPosition = 5;
    std::string text = message.GetString();
    if (!player.mInviting && player.mTradeStep == TradeStep::eOpen && text.size() > kAccepted.size() &&
        text.compare(text.size() - kAccepted.size(), kAccepted.size(), kAccepted) == 0)
      Accept(player);
  }
  static void ReadDeer(Player& player, PacketData& message, uint8_t sub)
  {
    if (sub == NPCMessages::eCreate)
    {
      NPCMessages::Create create;
      if (NPCMessages::Decode(message, create) == 0 && create.mAlive)
        player.mDeer[create.mID] = create.mPosition;
    }
    else if (sub == NPCMessages::eMove)
    {
      NPCMessages::Move move;
      if (NPCMessages::Decode(message, move) == 0)
        for (const NPCMessages::MoveRecord& record : move.mRecords)
          if (player.mDeer.count(record.mID) != 0)
            player.mDeer[record.mID] = record.mPosition;
    }
    else if (sub == NPCMessages::eDeath || sub == NPCMessages::eRemoval)
      player.mDeer.erase(message.GetUInt());
  }

  Phase Run(double seconds, bool play, const std::function<bool()>& until)
  {
    using Clock = std::chrono::steady_clock;
    auto stamp = [] {
      return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    };
    std::vector<uint64_t> before = Totals();
    Clock::time_point start = Clock::now();
    int64_t startStamp = stamp();
    for (size_t i = 0; i < mPlayers.size(); ++i)
      mPlayers[i]->mNextTurn = kActionSeconds * double(i) / double(mPlayers.size());
    bool early = !play;
    const double limit = seconds + std::chrono::duration<double>(kStateWait).count();
    const auto goesOn = [&](double now) { return now < seconds || (until && now < limit && !until()); };
    for (double now = 0.0; goesOn(now); now = std::chrono::duration<double>(Clock::now() - start).count())
    {
      mNow = now;
      Poll();
      if (play)
        for (std::unique_ptr<Player>& player : mPlayers)
          if (now >= player->mNextTurn)
          {
            Turn(*player, now);
            // Turns a stall of the machine missed are not made up in a burst: a person would not.
            player->mNextTurn = std::max(player->mNextTurn + kActionSeconds, now + kActionSeconds / 2.0);
          }
      if (!early && now >= mEarlySeconds)
      {
        mResidentEarlyKB = ResidentKB();
        early = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (play)
      mResidentEndKB = ResidentKB();
    mPhaseWindows.emplace_back(startStamp, stamp());
    std::vector<uint64_t> after = Totals();
    Phase phase;
    phase.mSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    phase.mMessagesIn = after[0] - before[0];
    phase.mBytesIn = after[1] - before[1];
    phase.mMessagesOut = after[2] - before[2];
    phase.mBytesOut = after[3] - before[3];
    return phase;
  }

  std::vector<uint64_t> Totals() const
  {
    std::vector<uint64_t> totals(4, 0);
    for (const std::unique_ptr<Player>& player : mPlayers)
    {
      totals[0] += player->mMessagesIn;
      totals[1] += player->mBytesIn;
      totals[2] += player->mMessagesOut;
      totals[3] += player->mBytesOut;
    }
    return totals;
  }


  // Clients whose connection ended.
  int DroppedClients() const
  {
    int dropped = 0;
    for (const std::unique_ptr<Player>& player : mPlayers)
      dropped += player->mClient.Disconnects() > 0 || !player->mClient.IsConnected() ? 1 : 0;
    return dropped;
  }

  // A field of the server's /proc status, in KiB (0 when it cannot be read).
  long StatusKB(const std::string& field)
  {
    std::ifstream status("/proc/" + std::to_string(mGame.Server().Pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field, 0) == 0)
        return std::stol(line.substr(field.size()));
    return 0;
  }

  // One turn: a dead player asks to live again; a living one takes a step of its walk and the next
  // action of its round.
  void Turn(Player& player, double now)
  {
    if (!player.mAlive)
    {
      if (now >= player.mNextRespawn)
      {
        player.Send(ClientActions::Respawn());
        player.mNextRespawn = now + kRespawnSeconds;
      }
      return;
    }
    Walk(player);
    Action action = Action(player.mAction);
    Act(player, action);
    player.mAction = (player.mAction + 1) % int(Action::eCount);
    if (!mTrading)
      return;
    // The round's own item messages leave room for these, so that a player stays at about the
    // server's allowance.
    bool itemAction = action == Action::eSmelt || action == Action::eDrop || action == Action::ePickUp;
    for (int i = itemAction ? 1 : 2; i > 0; --i)
    {
      ActOnItems(player, ItemAction(player.mItemAction));
      player.mItemAction = (player.mItemAction + 1) % int(ItemAction::eCount);
    }
    Invite(player, now);
  }

  void ActOnItems(Player& player, ItemAction action)
  {
    switch (action)
    {
    case ItemAction::eOpenChest:
      if (int32_t chest = Nearest(player, kChest))
        player.Send(ClientActions::UseObject(chest));
      break;
    case ItemAction::eLogsIn: player.Send(EncodeContainerTransfer(TransferPacket{1, player.mLogs, kLogsMoved})); break;
    case ItemAction::eLogsOut:
      player.Send(EncodeContainerTransfer(TransferPacket{0, player.mChestLogs, kLogsMoved}));
      break;
    case ItemAction::eDropLogs: player.Send(ClientActions::DropMaterial(kLog, kLogsMoved)); break;
    case ItemAction::eCraft: player.Send(Encode(StartCraftingPacket{0, kCraftAmount})); break;
    case ItemAction::eCount: break;
    }
  }

  // A round of trade begins with the inviting side's invitation; one the partner has not heard of
  // in kInvitationPatience is lost, and the next round begins.
  void Invite(Player& player, double now)
  {
    if (!player.mInviting || player.mPartner == nullptr)
      return;
    if (player.mTradeStep == TradeStep::eInvited && now - player.mStepSince > kInvitationPatience)
    {
      ++player.mLostInvitations;
      player.mTradeStep = TradeStep::eNone;
    }
    if (player.mTradeStep != TradeStep::eNone || now - player.mStepSince < kRoundPause)
      return;
    player.Send(Encode(InteractTargetPacket{1, player.mPartner->mAccountId, 0}));
    player.Send(Encode(InteractRequestPacket{kInviteToTrade, 0, 0, {}}));
    ++player.mInvitations;
    player.mTradeStep = TradeStep::eInvited;
    player.mStepSince = now;
  }

  // Towards the next point of a circle around its home, at walking pace; the home kept well
  // inside the map's edges, past which lies the void.
  void Walk(Player& player)
  {
    player.mStep = (player.mStep + 1) % kCircleSteps;
    float angle = 2.0f * float(M_PI) * float(player.mStep) / float(kCircleSteps);
    Fpt3 home(std::clamp(player.mHome->mX, -kHomeReach, kHomeReach), std::clamp(player.mHome->mY, -kHomeReach, kHomeReach),
              player.mHome->mZ);
    if (mTrading)
    {
      float place = 2.0f * float(M_PI) * float(player.mIndex) / float(mPlayers.size());
      home = Fpt3(kMeetX + kMeetRadius * std::cos(place), kMeetY + kMeetRadius * std::sin(place), player.mPosition.mZ);
    }
    Fpt3 way = home + Fpt3(kCircleRadius * std::cos(angle), kCircleRadius * std::sin(angle), 0.0f) - player.mPosition;
    float length = way.Scaler();
    Fpt3 step = length > kStepLength ? way * (kStepLength / length) : way;
    player.mPosition += step;
    player.Send(ClientActions::Walk(player.mPosition, step * float(1.0 / kActionSeconds), 1));
  }

  void Act(Player& player, Action action)
  {
    Fpt3 at = player.mPosition;
    Ipt3 below(int32_t(std::floor(at.mX)) + 3, int32_t(std::floor(at.mY)), int32_t(std::floor(at.mZ)) - 2);
    Fpt3 above = at + Fpt3(0.0f, 2.0f, 3.0f);
    switch (action)
    {
    case Action::eMine: player.Send(ClientActions::Mine(below, 2.0f)); break;
    case Action::eFill: player.Send(ClientActions::PlaceVoxels(kStone, below, 1.0f)); break;
    case Action::eCube: player.Send(ClientActions::PlaceCube(kStone, 0.5f, above)); break;
    case Action::eUncube: player.Send(ClientActions::RemoveCube(0.5f, above)); break;
    case Action::eShoot: Shoot(player); break;
    case Action::eStrike: Strike(player); break;
    case Action::eSmelt: Smelt(player); break;
    case Action::eDrop: player.Send(ClientActions::DropMaterial(kOre, 1.0f)); break;
    case Action::ePickUp: PickUp(player); break;
    case Action::eCount: break;
    }
  }

  // The id and place of the nearest deer the player knows of.
  static std::optional<std::pair<uint32_t, Fpt3>> NearestDeer(const Player& player)
  {
    std::optional<std::pair<uint32_t, Fpt3>> nearest;
    for (const auto& [id, position] : player.mDeer)
      if (!nearest || (position - player.mPosition).Scaler() < (nearest->second - player.mPosition).Scaler())
        nearest = std::make_pair(id, position);
    return nearest;
  }

  // At the nearest deer, or into the ground ahead when none is known; loads again every
  // kShotsPerLoad shots, before the clip runs dry.
  void Shoot(Player& player)
  {
    if (player.mShots >= kShotsPerLoad)
    {
      player.Send(ClientActions::Load(player.mGun, *player.mAmmo));
      player.mShots = 0;
    }
    Fpt3 muzzle = player.mPosition + Fpt3(0.0f, 0.0f, 1.5f);
    std::optional<std::pair<uint32_t, Fpt3>> deer = NearestDeer(player);
    Fpt3 target = deer ? deer->second : player.mPosition + Fpt3(4.0f, 0.0f, -2.0f);
    Fpt3 direction = target - muzzle;
    float length = direction.Scaler();
    if (length < 0.01f)
      return;
    player.Send(Encode(ClientActions::Shot(player.mGun, muzzle, direction * (1.0f / length), 0)));
    ++player.mShots;
  }

  // Turn about: the next player of the game, then the nearest deer.
  void Strike(Player& player)
  {
    Fpt3 origin = player.mPosition + Fpt3(0.0f, 0.0f, 1.0f);
    const Player& other = *mPlayers[(size_t(player.mIndex) + 1) % mPlayers.size()];
    std::optional<std::pair<uint32_t, Fpt3>> deer = NearestDeer(player);
    bool atPlayer = (++player.mStrikes % 2 == 0 || !deer) && &other != &player;
    if (!atPlayer && !deer)
      return;
    Fpt3 point = atPlayer ? other.mPosition : deer->second;
    int32_t target = atPlayer ? other.mAccountId : int32_t(deer->first);
    Fpt3 direction = point - origin;
    float length = std::max(direction.Scaler(), 0.01f);
    uint8_t kind = atPlayer ? 0 : 1;
    player.Send(Encode(ClientActions::Strike(player.mClub, origin, direction * (1.0f / length), kind, target, point)));
  }

  // The furnace work, one step a turn: open the nearest furnace, fuel it, choose ingots, start,
  // take what was made.
  void Smelt(Player& player)
  {
    int32_t furnace = 0;
    for (const auto& [id, object] : player.mObjects.mObjects)
      if (object.mType == kFurnace && (furnace == 0 || id % 4 == player.mIndex % 4))
        furnace = id;
    if (furnace == 0)
      return;
    switch (player.mSmeltStep)
    {
    case 0: player.Send(ClientActions::UseObject(furnace)); break;
    case 1: player.Send(ClientActions::FuelFurnace(kLog, 1.0f)); break;
    case 2: player.Send(ClientActions::ChooseRecipe(0, 1.0f)); break;
    case 3: player.Send(ClientActions::StartSmelting()); break;
    default: player.Send(ClientActions::TakeOutput()); break;
    }
    player.mSmeltStep = (player.mSmeltStep + 1) % 5;
  }

  // The nearest object of the type in sight; 0 when none.
  static int32_t Nearest(const Player& player, int32_t type)
  {
    int32_t nearest = 0;
    float distance = 0.0f;
    for (const auto& [id, object] : player.mObjects.mObjects)
      if (object.mType == type && (nearest == 0 || (object.mPosition - player.mPosition).Scaler() < distance))
      {
        nearest = id;
        distance = (object.mPosition - player.mPosition).Scaler();
      }
    return nearest;
  }

  void PickUp(Player& player)
  {
    if (int32_t bag = Nearest(player, kBag))
      player.Send(ClientActions::PickUp(bag));
  }

  AnnouncedServer mGame;
  std::filesystem::path mFrameFile;
  std::vector<std::unique_ptr<Player>> mPlayers;
  std::vector<std::pair<int64_t, int64_t>> mPhaseWindows; // steady-clock ms of each phase, in order
  double mEarlySeconds = 30.0;
  double mNow = 0.0;      // seconds into the running phase
  bool mTrading = false;
  std::optional<int> mDroppedBeforeLeaving; // counted as the players left, when they did
  long mResidentBeforeKB = 0;
  long mResidentEarlyKB = 0;
  long mResidentEndKB = 0;
};
