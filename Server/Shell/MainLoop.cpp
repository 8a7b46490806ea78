#include "Server/Shell/MainLoop.h"

#include "Platform/Files/ProgramFolder.h"
#include "Platform/Peer/Peer.h"
#include "Server/Announce/Announce.h"
#include "Server/Caves/TunnelMaker.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/EngineThread.h"
#include "Server/Engine/FrameSchedule.h"
#include "Server/Engine/FrameWorkFile.h"
#include "Server/Engine/GameClock.h"
#include "Server/Engine/ServerSettings.h"
#include "Server/Engine/ServerStats.h"
#include "Server/Engine/SinglePlayer.h"
#include "Server/Engine/TimeOfDay.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Combat/ProjectileManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Objects/ObjectRefArraySaving.h"
#include "Server/Players/Player.h"
#include "Server/Power/WiringManager.h"
#include "Server/Save/SaveState.h"
#include "Server/Scripting/ServerScriptManager.h"
#include "Server/Shell/ServerScriptInterface.h"
#include "Server/Shell/ServerStatus.h"
#include "Server/Terrain/WorldTerrain.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Water/WaterSimulation.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Content/WeaponManager.h"
#include "Server/Trade/ItemValueTable.h"
#include "Server/Trade/VendorInstance.h"
#include "Server/Users/UserManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/WorkerPool.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Script/ModManager.h"
#include "Shared/World/Categories.h"
#include "Shared/World/ObjectRefScript.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <thread>

namespace
{
constexpr const char* kLogOpenFailure = "Could not open Server.log for writing. Check if server is already running";
constexpr int kIdleWaitMs = 1;
constexpr int kDefaultLogSizeLimitMB = 64;

// "Log Size Limit" in megabytes; 0 lets the log grow.
uint64_t LogSizeLimitBytes(const SettingsFile& settings)
{
  int megabytes = kDefaultLogSizeLimitMB;
  if (settings.GetIntEx("Log Size Limit", megabytes) && megabytes < 0)
  {
    LOG_WARNING("Log Size Limit must not be negative; using " + std::to_string(kDefaultLogSizeLimitMB) + " MB");
    megabytes = kDefaultLogSizeLimitMB;
  }
  return uint64_t(megabytes) << 20;
}

void SleepMilliseconds(int milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

MainLoop::MainLoop() = default;

std::string MainLoop::VersionText()
{
  return "Vostrel Server version 0." + std::to_string(kProtocolVersion);
}

bool MainLoop::IsSinglePlayerSwitch(const std::string& commandLine)
{
  return ToLower(commandLine) == "-singleplayer";
}

int MainLoop::Initialize(const std::string& commandLine)
{
  // Stop signals are caught from the start, so one that arrives during start-up still ends the
  // server cleanly once the engine runs.
  int consoleResult = mConsole.Initialize();
  Random::Seed(static_cast<uint32_t>(std::time(nullptr)));
  mFolder = ProgramFolder();
  mSinglePlayerMode = IsSinglePlayerSwitch(commandLine);
  mSinglePlayer = std::make_unique<SinglePlayer>(mSinglePlayerMode);
  gSinglePlayer = mSinglePlayer.get();

  if (!ErrorLog::Open(mFolder + "Server.log"))
  {
    if (!mSinglePlayerMode)
      std::fprintf(stderr, "%s\n", kLogOpenFailure);
    ErrorLog::mErrorSummary += std::string(kLogOpenFailure) + "\n";
    return -1;
  }
  ErrorLog::LogOS();
  ErrorLog::LogLocale();
  LOG_DETAIL(VersionText());
  if (mConsole.IsService())
    LOG_DETAIL("No terminal: running as a service until SIGINT or SIGTERM");

  mSettings = std::make_unique<SettingsFile>();
  if (!mSettings->LoadSettings(mFolder + "Server.cfg"))
  {
    LOG_ERROR("Could not open Server.cfg");
    return -1;
  }
  gServerSettings = mSettings.get();
  ErrorLog::SetSizeLimit(LogSizeLimitBytes(*mSettings));

  if (consoleResult < 0)
    return -1;

  GameRules& rules = GameRules::Instance();
  rules.LoadSettings(*mSettings);
  rules.mSinglePlayer = mSinglePlayerMode;
  if (rules.mTimeProgress && !(rules.mDayLength > 0.0f))
    LOG_WARNING("Day Length must be above 0 seconds; the time of day stands still");

  if (mSinglePlayerMode)
    mSinglePlayer->PostToClient(SinglePlayer::eStarting, 0);
  Random::Seed(static_cast<uint32_t>(std::time(nullptr)));

  mEngine = std::make_unique<EngineThread>();
  gEngineThread = mEngine.get();
  return mEngine->Start([this] { RunThread(); });
}

int MainLoop::PumpMessages()
{
  while (!mEngine->mFinished)
  {
    ServerConsole::Event event = mConsole.Poll(kIdleWaitMs);
    switch (event.mType)
    {
    case ServerConsole::eStatus:
      PrintStatus();
      break;
    case ServerConsole::eExit:
      mEngine->RequestQuit();
      break;
    case ServerConsole::eSessionEnd:
      EndSession();
      break;
    case ServerConsole::eUnknown:
      PrintCommands(event.mText);
      break;
    case ServerConsole::eNone:
      break;
    }
    ReportStartup();
  }
  mEngine->Join();
  return mEngine->mResult;
}

void MainLoop::PrintCommands(const std::string& unknown) const
{
  std::string commands = "Commands:";
  for (const std::string& name : ServerConsole::CommandNames())
    commands += (commands.back() == ':' ? " " : ", ") + name;
  mConsole.Print({"Unknown command: " + unknown, commands});
}

// The logon session is ending: the final save must be complete before the session takes the
// process down.
void MainLoop::EndSession()
{
  LOG_DETAIL("Computer session end detected. Saving world");
  mEngine->RequestQuit();
  WaitForEngine();
}

void MainLoop::WaitForEngine() const
{
  while (!mEngine->mFinished)
    SleepMilliseconds(kIdleWaitMs);
}

void MainLoop::ReportStartup()
{
  StartupReport::EngineState engine;
  engine.mGenerating = mEngine->mGenerating;
  engine.mProgress = mEngine->mProgress;
  engine.mReady = mEngine->mReady;
  engine.mPort = mReadyPort;
  engine.mUnlisted = mUnlisted;
  std::vector<std::string> lines = mStartupReport.Update(engine, StartupReport::Clock::now());
  if (!lines.empty())
    mConsole.Print(lines);
}

int MainLoop::ListeningPort() const
{
  if (mUsers)
    if (Peer* peer = mUsers->GetNetwork().GetPeer(); peer != nullptr && peer->GetBoundPort() != 0)
      return peer->GetBoundPort();
  int port = 0;
  mSettings->GetIntEx("Port", port);
  return port;
}

void MainLoop::PrintStatus()
{
  ServerStatus status;
  {
    std::lock_guard<std::recursive_mutex> lock(mEngine->mLock);
    status.mQuitting = mEngine->mQuit;
    status.mGenerating = mEngine->mGenerating;
    status.mProgress = mEngine->mProgress;
    if (mSinglePlayerMode)
      status.mAnnounceState = Announce::eSinglePlayer;
    else if (mAnnounce)
      status.mAnnounceState = mAnnounce->GetState();
    status.mPort = ListeningPort();
    if (mUsers)
      status.mUsersInGame = static_cast<int>(mUsers->GetUserCount());
  }
  mConsole.Print(StatusLines(status));
}

void MainLoop::ReportFailure(const std::string& header)
{
  if (mSinglePlayerMode)
  {
    if (mSinglePlayer)
      mSinglePlayer->PostToClient(SinglePlayer::eError, 0);
    return;
  }
  std::string text = header + ErrorLog::mErrorSummary + "See Server.log for more details";
  std::fprintf(stderr, "%s\n", text.c_str());
}

void MainLoop::RunThread()
{
  EngineThread& engine = *mEngine;
  std::unique_lock<std::recursive_mutex> lock(engine.mLock);
  if (ThreadInitialize() < 0)
  {
    LOG_ERROR("Initialization Failure");
    engine.mResult = -1;
    return;
  }
  if (engine.mQuit)
    return;
  lock.unlock();
  while (!engine.mQuit)
    Frame();

  lock.lock();
  mUsers->KickAll();
  mScripts->RunShutdownFunctions();
  lock.unlock();
  int saved = SaveWorld();
  lock.lock();
  engine.mResult = saved < 0 ? -1 : 0;
}

int MainLoop::ThreadInitialize()
{
  mStats = std::make_unique<ServerStats>();
  gServerStats = mStats.get();

  mUsers = std::make_unique<UserManager>(*mSettings, mFolder + "data/private/", mSinglePlayerMode);
  gUsers = mUsers.get();
  mStats->SetRoundOverHandler([this] { mUsers->RoundOver(); });
  // Nobody could ever reach a server that cannot listen: it stops at once, naming the port.
  if (mUsers->Init() < 0)
  {
    LOG_ERROR("The server cannot listen on its game port " + std::to_string(ListeningPort()) +
              " (\"Port\" in Server.cfg)");
    return -1;
  }
  if (!mSinglePlayerMode)
    CreateAnnounce();

  mVoxelTree = std::make_unique<ServerVoxelOctTree>();
  gVoxelTree = mVoxelTree.get();
  mWorldMap = std::make_unique<WorldMap>();
  gWorldMap = mWorldMap.get();
  mWorkers = std::make_unique<WorkerPool>();
  mTerrain = std::make_unique<WorldTerrain>(*mWorldMap, mWorkers.get());
  mMods = std::make_unique<ModManager>();
  mProjectiles = std::make_unique<ProjectileManager>();
  gProjectiles = mProjectiles.get();

  mMaterials = std::make_unique<MaterialManager>();
  gMaterials = mMaterials.get();
  mObjects = std::make_unique<ObjectManager>();
  gObjects = mObjects.get();
  mWiring = std::make_unique<WiringManager>(*mObjects);
  gWiring = mWiring.get();
  mMaterials->SetObjectTypeLookup([this](const std::string& name) { return int32_t(mObjects->GetObjectTypeID(name)); });

  mScripts = std::make_unique<ServerScriptManager>(mSettings.get());
  int result = mScripts->Initialize();
  if (result < 0)
    return result;
  gScript = mScripts.get();
  mNPCs = std::make_unique<NPCManager>();
  gNPCs = mNPCs.get();
  mLiveNPCs = std::make_unique<ServerNPCManager>();
  gServerNPCs = mLiveNPCs.get();
  mWeapons = std::make_unique<WeaponManager>();
  gWeapons = mWeapons.get();
  mArmors = std::make_unique<ArmorManager>();
  gArmors = mArmors.get();
  // The server reads models for their sizes and ray casts; it builds no physics shapes.
  mModels = std::make_unique<ModelManager>(false);
  gModelManager = mModels.get();
  mQuests = std::make_unique<QuestManager>();
  gQuests = mQuests.get();
  mCategories = std::make_unique<Categories>();
  gCategories = mCategories.get();

  mSave = std::make_unique<SaveState>();
  gSaveState = mSave.get();
  result = mSave->Initialize(mFolder, mSinglePlayerMode);
  if (result < 0)
    return result;
  mSave->SetEngineLock(&mEngine->mLock);
  ObjectArray::SetScriptTranslation(&mSave->ObjectIDs());
  mCubes = std::make_unique<CubeOctTree>();
  gCubeTree = mCubes.get();
  mWater = std::make_unique<WaterSimulation>(*mVoxelTree, *mWorldMap);
  gWaterSimulation = mWater.get();
  PlugSaveSections();

  result = RegisterScriptInterface();
  if (result < 0)
    return result;

  // The shared-file list is hashed on its own thread while start-up goes on.
  FileSystem::Initialize(FileSystem::eServer);
  mFileSystemStarted = true;

  result = mWorldMap->Initialize(mFolder);
  if (result < 0)
    return result;
  result = mMods->LoadMods();
  if (result < 0)
    return result;
  mMaterials->ProcessRecipes();
  mLiveNPCs->PostModInit();
  mWeapons->ResolveAmmoNames();
  result = InitializeWorldMap();
  if (result < 0)
    return result;

  result = LoadWorld();
  if (result < 0)
    return result;
  // A quit during new-world generation ends start-up here; nothing is saved.
  if (mEngine->mQuit)
    return 0;
  // Vendors price what the content declared by now.
  mItemValues = std::make_unique<ItemValueTable>();
  mItemValues->Build(mMaterials.get(), mWeapons.get(), mArmors.get());
  gItemValues = mItemValues.get();

  mFrameTimer = std::make_unique<Timer>();
  mFrameWork = FrameWorkFile::FromEnvironment();
  // A missing key reads as 0: frames then run without a pause.
  mFrameTimeMs = FrameSchedule::SaneFrameTime(mSettings->GetFloat("Frame Time"));
  mScripts->RunStartupFunctions();
  if (mSinglePlayerMode)
    mSinglePlayer->PostToClient(SinglePlayer::eReady, 0);
  // Water flows from the first frame on, in every chunk that holds some; edits queue more.
  mVoxelTree->SetWaterQueue(mWater.get());
  mWater->AddAllChunks(&mVoxelTree->mRoot);
  int port = ListeningPort();
  LOG_INFO(StartupReport::ReadyLine(port));
  mReadyPort = port;
  mEngine->mReady = true;
  return 0;
}

// The client registers the server with the announce service and verifies logins there; a
// server without a usable service address or key runs on, unlisted, with the reason logged.
void MainLoop::CreateAnnounce()
{
  AnnounceSettings settings;
  AnnounceSettings::Read(*mSettings, settings);
  settings.mServerKey = mUsers->GetPublicKey();
  // "Port=0" listens on a free port: the service must learn the one taken.
  settings.mPort = ListeningPort();
  mAnnounce = std::make_unique<Announce>(mUsers->GetNetwork(), *mUsers, settings, false);
  mUsers->SetAnnounce(mAnnounce.get());
  mAnnounce->Connect();
  mUnlisted = mAnnounce->IsUnlisted();
}

int MainLoop::RegisterScriptInterface()
{
  return RegisterServerScriptInterface(mScripts->Engine(), *mWorldMap);
}

int MainLoop::Frame()
{
  std::unique_lock<std::recursive_mutex> lock(mEngine->mLock);
  float dt = mFrameTimer->GetElapsed(true);
  if (mFirstFrame)
  {
    dt = FrameSchedule::kFirstFrameSeconds;
    mFirstFrame = false;
  }
  mStats->Calc(dt);
  std::string longFrame = FrameSchedule::LongFrameText(dt);
  if (!longFrame.empty())
    LOG_INFO(longFrame);
  {
    // What the steps send, the answers to the messages they read included, leaves together when
    // they end (before a save can hold the frame): not in a flush of every connection for each
    // user's clock (immediate priority), nor the answers apart from the rest of the frame's messages.
    SendHold stepMessages(mUsers->GetNetwork().GetPeer());
    // The steps' script calls share the frame's script time; saving is outside it.
    mScripts->BeginFrame();
    for (float step : FrameSchedule::SimulationSteps(dt))
      Step(step);
    mScripts->EndFrame();
  }

  mWater->Calc();
  mSave->Calc(dt);

  float work = mFrameTimer->GetElapsed(false);
  if (mFrameWork)
    mFrameWork->Write(work);
  lock.unlock();
  int pause = FrameSchedule::PauseMilliseconds(mFrameTimeMs, work);
  if (pause > 0)
    SleepMilliseconds(pause);
  return 0;
}

void MainLoop::Step(float stepSeconds)
{
  AdvanceGameClock(stepSeconds);
  const GameRules& rules = GameRules::Instance();
  float& timeOfDay = mWorldMap->mTimeOfDay;
  timeOfDay = NextTimeOfDay(timeOfDay, stepSeconds, rules.mTimeProgress != 0, rules.mStartTime, rules.mDayLength);
  if (mAnnounce)
    mAnnounce->Calc(stepSeconds);
  mUsers->Calc(stepSeconds);
  mProjectiles->Calc(stepSeconds);
  mLiveNPCs->Calc(stepSeconds);
  mObjects->Calc(stepSeconds);
  mScripts->CalcPeriodicScripts(stepSeconds);
  mUsers->StreamMaps(stepSeconds);
  mSinglePlayer->Calc(stepSeconds, mUsers->AnyoneLoggedIn());
}

// The sections of the world save that the server's managers own, in the save's order.
void MainLoop::PlugSaveSections()
{
  mSave->SetSection(SaveState::eUsersSection,
                    {[this](PacketData& save) { mUsers->SaveUsers(save); },
                     [this](PacketData& save, int32_t) { return mUsers->LoadUsers(save, mSave->Translation()); }});
  mSave->SetSection(SaveState::eWorldMapSection, {[this](PacketData& save) { mWorldMap->Write(save); },
                                                  [this](PacketData& save, int32_t version) {
                                                    mWorldMapRead = true;
                                                    return mWorldMap->Read(save, version);
                                                  },
                                                  &WorldMap::IsSectionStart});
  mSave->SetSection(SaveState::eVoxelSection, {[this](PacketData& save) { mVoxelTree->Write(save); },
                                               [this](PacketData& save, int32_t) { return mVoxelTree->LoadOcttree(save); }});
  mSave->SetSection(SaveState::eObjectSection,
                    {[this](PacketData& save) { mObjects->SaveObjects(save); },
                     [this](PacketData& save, int32_t) { return mObjects->LoadObjects(save, mSave->Translation()); }});
  mSave->SetSection(SaveState::eWiringSection, {[this](PacketData& save) { mWiring->Save(save); },
                                                [this](PacketData& save, int32_t) { return mWiring->Load(save); }});
  mSave->SetSection(SaveState::eCubeSection, {[this](PacketData& save) { mCubes->Write(save); },
                                              [this](PacketData& save, int32_t) { return mCubes->Read(save); }});
  mSave->SetSection(SaveState::eSpawnPointSection,
                    {[this](PacketData& save) { mUsers->SaveSpawnPoints(save); },
                     [this](PacketData& save, int32_t) { return mUsers->LoadSpawnPoints(save); }});
  mSave->SetSection(SaveState::eScriptSection, {[this](PacketData& save) { mScripts->SaveRecords(save); },
                                                [this](PacketData& save, int32_t) { return mScripts->LoadRecords(save); }});
  // A loaded save's rules replace those of "Server.cfg".
  mSave->SetSection(SaveState::eGameRulesSection,
                    {[](PacketData& save) { GameRules::Instance().Write(save); },
                     [](PacketData& save, int32_t version) { return GameRules::Instance().Read(save, version); }});
}

// Once the mods have added their regions: the names they use become material and object-type
// ids, and the voxel tree is sized for the map. Chunks that the world needs later are built from
// the map, in a loaded world as in a new one.
int MainLoop::InitializeWorldMap()
{
  mWorldMap->ResolveNames([this](const std::string& name) { return mMaterials->GetMaterialID(name); },
                          [this](const std::string& name) { return int32_t(mObjects->GetObjectTypeID(name)); });
  mVoxelTree->SetTerrainSource(mTerrain.get());
  return mVoxelTree->SetWorldSize(mWorldMap->mMaxMapSize);
}

// Loads the saved world or makes a new one, which is saved at once. A refused save that could not
// be moved out of the way stops start-up: the new world's saves would replace it.
int MainLoop::LoadWorld()
{
  // A save that inflates to more than a world of this map can hold is refused before it is whole.
  mSave->SetMapSize(mWorldMap->mMapSize);
  int loaded = mSave->LoadServer();
  if (loaded == SaveState::eCannotMoveAside)
    return -1;
  if (loaded == SaveState::eLoaded)
  {
    mUsers->DropCarriedObjects();
    return 0;
  }
  // A save refused part way leaves nothing of itself in the new world.
  mWiring->Clear();
  mObjects->Clear();
  mUsers->ClearSaved();
  return GenerateWorld();
}

// The new world: region seeds, the terrain pass and the cave pass (either of which a quit may cut
// short: then nothing more is done and nothing saved), the scripts' world-generation functions
// and the first save. Maps
// or scripts that cannot build terrain stop start-up before anything is built.
int MainLoop::GenerateWorld()
{
  if (mSinglePlayerMode)
    mSinglePlayer->PostToClient(SinglePlayer::eGenerating, 0);
  mEngine->mGenerating = true;
  mEngine->mProgress = 0.0f;
  if (mWorldMapRead)
  {
    LOG_INFO("The new world starts again from the map sources");
    if (mWorldMap->Initialize(mFolder) < 0)
      return -1;
  }
  if (mWorldMap->CheckRegions() < 0)
    return -1;
  mWorldMap->PlaceRegionSeeds();
  if (mVoxelTree->SetWorldSize(mWorldMap->mMaxMapSize) < 0)
    return -1;
  if (mTerrain->GenerateTerrain(*mVoxelTree, *mEngine, mSinglePlayer.get()) < 0)
    return 0;
  mEngine->mProgress = 0.1f;
  LOG_INFO("Map Generation Complete. Running scripts");
  std::vector<TunnelNode> tunnels;
  TunnelMaker(*mVoxelTree, *mWorldMap, *mEngine, mSinglePlayer.get(), mWorkers.get()).MakeTunnels(mFolder, tunnels);
  if (mEngine->mQuit)
    return 0;
  LOG_INFO("Tunnel Generation Complete");

  mEngine->mProgress = 0.9f;
  mSinglePlayer->PostProgress(mEngine->mProgress);
  mScripts->RunWorldGenFunctions();
  LOG_INFO("Generation Scripts Complete");
  // Set before the first save, so that a world loaded from it starts at the start time too.
  mWorldMap->mTimeOfDay = GameRules::Instance().mStartTime;
  mSave->Save();
  mEngine->mGenerating = false;
  return 0;
}

// The final save; a failure makes the process end with an error.
int MainLoop::SaveWorld()
{
  return mSave ? mSave->Save() : 0;
}

MainLoop::~MainLoop()
{
  if (mEngine)
  {
    mEngine->RequestQuit();
    mEngine->Join();
  }
  gVoxelTree = nullptr;
  mVoxelTree.reset();
  if (mUsers)
    mUsers->SetAnnounce(nullptr);
  mAnnounce.reset();
  gServerSettings = nullptr;
  mSettings.reset();
  gUsers = nullptr;
  mUsers.reset();
  gItemValues = nullptr;
  mItemValues.reset();
  mTerrain.reset();
  gWorldMap = nullptr;
  mWorldMap.reset();
  gQuests = nullptr;
  mQuests.reset();
  gObjects = nullptr;
  mObjects.reset();
  // Wires outlive the objects: deleting the objects empties their networks.
  gWiring = nullptr;
  mWiring.reset();
  mMods.reset();
  gWeapons = nullptr;
  mWeapons.reset();
  gArmors = nullptr;
  mArmors.reset();
  gProjectiles = nullptr;
  mProjectiles.reset();
  mFrameTimer.reset();
  mFrameWork.reset();
  gMaterials = nullptr;
  mMaterials.reset();
  gServerNPCs = nullptr;
  mLiveNPCs.reset();
  gNPCs = nullptr;
  mNPCs.reset();
  gCubeTree = nullptr;
  mCubes.reset();
  gWaterSimulation = nullptr;
  mWater.reset();
  gSaveState = nullptr;
  mSave.reset();
  gScript = nullptr;
  mScripts.reset();
  gCategories = nullptr;
  mCategories.reset();
  gModelManager = nullptr;
  if (mModels)
    mModels->DeleteModels();
  mModels.reset();
  gServerStats = nullptr;
  mStats.reset();
  if (mFileSystemStarted)
    FileSystem::Shutdown();
  gSinglePlayer = nullptr;
  mSinglePlayer.reset();
  gEngineThread = nullptr;
  mEngine.reset();
  ErrorLog::Close();
}
