#include "Client/Engine/MainLoop.h"
#include "Client/Engine/QuitSignal.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Client/Console/DebugInfo.h"
#include "Client/Console/DebugKeys.h"
#include "Client/Effects/ImpactManager.h"
#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Engine/Window.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Windows/AccountMenu.h"
#include "Client/Windows/AvatarMenu.h"
#include "Client/Windows/ExitMenu.h"
#include "Client/Windows/FloatingText.h"
#include "Client/Windows/HelpMenu.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/OptionsMenu.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/BarterMenu.h"
#include "Client/Windows/PartyMenu.h"
#include "Client/Windows/PlayerStats.h"
#include "Client/Windows/QuestMenu.h"
#include "Client/Windows/TradeMenu.h"
#include "Client/Windows/QuestNotifier.h"
#include "Client/Windows/Radar.h"
#include "Client/Windows/RespawnMenu.h"
#include "Client/Windows/Status.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/PlacedCubeRay.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/Objects/PlayerReference.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Sky/Grass.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sound/MusicManager.h"
#include "Client/Sound/SoundManager.h"
#include "Client/State/ClientState.h"
#include "Client/Mesher/CubeEdgeTable.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Text/FontManager.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/ChunkReceiver.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/World/ChunkCache.h"
#include "Platform/Window/MessageBox.h"
#include "Platform/Window/WindowEvent.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Content/MaterialManager.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerScan.h"
#include "Client/Players/EntityManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/NoiseVolume.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Script/ModManager.h"
#include "Shared/Script/ScriptManager.h"
#include "Shared/World/Categories.h"
#include "Shared/World/ObjectRefScript.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
constexpr const char* kLogOpenFailure = "Could not open Vostrel.log for writing. ";
constexpr const char* kBackspace = "\b";
constexpr const char* kEnter = "\r";
// Test-only: set in the environment, every frame's vertex upload fails.
constexpr const char* kFailVertexUpload = "VOSTREL_TEST_FAIL_VERTEX_UPLOAD";

void SeedRandom()
{
  Random::Seed(static_cast<uint32_t>(std::time(nullptr)));
}
} // namespace

MainLoop::MainLoop() = default;

MainLoop::~MainLoop()
{
  Shutdown();
}

std::string MainLoop::StartupErrorText()
{
  if (gAdditionalInformation.empty())
    return "Program initialization error:\n" + ErrorLog::mErrorSummary + "See Vostrel.log for more details";
  return "Program initialization error: " + gAdditionalInformation + "\n\nAdditional Info:\n" +
         ErrorLog::mErrorSummary + "See Vostrel.log for more details";
}

int MainLoop::Initialize()
{
  SeedRandom();
  // Before the first Bullet object of the process, models' collision shapes included.
  PhysicsWorld::InstallAllocator();
  std::string folder = ProgramFolder();
  if (!ErrorLog::Open(folder + "Vostrel.log"))
  {
    ShowMessageBox("Error", kLogOpenFailure);
    return -1;
  }
  mLogOpen = true;
  ErrorLog::LogOS();
  ErrorLog::LogLocale();
  LOG_DETAIL("Vostrel Client version 0." + std::to_string(kVersion));
  SeedRandom();
  // The general and vertex-data memory pools come into being on first use; the vertex-data pool
  // locks each allocation itself, so the workers and the main thread may share it.

  // The shared files are hashed on their own thread while start-up goes on.
  FileSystem::Initialize(FileSystem::eClient);
  mFileSystemStarted = true;

  mSettings = std::make_unique<SettingsFile>();
  if (!mSettings->LoadSettings(folder + "Vostrel.cfg"))
  {
    LOG_ERROR("Could not open Vostrel.cfg");
    return -1;
  }
  gClientSettings = mSettings.get();
  mTimer = std::make_unique<Timer>();

  int width = 0;
  int height = 0;
  bool fullScreen = false;
  int result = InitializeWindowAndInput(width, height, fullScreen);
  if (result < 0)
    return result;
  mSound = std::make_unique<SoundManager>(*mSettings);
  gSound = mSound.get();
  result = mSound->Initialize(*mSettings);
  if (result < 0)
    return result;
  BuildCubeEdgeTable();
  // Unloaded terrain reads from the world map, which stays empty until a game start fills it.
  mWorldMap = std::make_unique<WorldMap>();
  gWorldMap = mWorldMap.get();
  mVoxelOctree = std::make_unique<VoxelOctree>(mWorldMap.get());
  gVoxelOctree = mVoxelOctree.get();
  mPhysicsWorld = std::make_unique<PhysicsWorld>();
  gPhysicsWorld = mPhysicsWorld.get();
  // Finished cube meshes put their bodies into the physics world.
  mCubeOctTree = std::make_unique<CubeOctTree>(mPhysicsWorld.get());
  gCubeOctTree = mCubeOctTree.get();
  mChunkCache = std::make_unique<ChunkCache>(folder + "data/cache/ChunkCache.dat");
  result = InitializeGraphics(width, height, fullScreen);
  if (result < 0)
    return result;
  mConsole = std::make_unique<Console>();
  gConsole = mConsole.get();
  mConsole->BindInput(*mInput);
  mGui = std::make_unique<GUIManager>();
  gGUIManager = mGui.get();
  // Buttons and lists click through the sound manager.
  mGui->mPlaySound2D = Callback<void(const std::string&)>::Bind<&SoundManager::PlayNamedSound2D>(mSound.get());
  mWeapons = std::make_unique<WeaponManager>();
  gWeapons = mWeapons.get();
  mArmors = std::make_unique<ArmorManager>();
  gArmors = mArmors.get();
  mVoxelRender = std::make_unique<VoxelRender>(*mSettings);
  gVoxelRender = mVoxelRender.get();
  mVoxelRender->CreateRenderTargets();
  // The game rules record is the process-wide GameRules::Instance(), made with the client
  // defaults on first use.
  mMaterials = std::make_unique<MaterialManager>();
  gMaterials = mMaterials.get();
  mMaterials->SetTerrainTextureIndexer(
    [render = mVoxelRender.get()](const std::string& name) { return render->GetTerrainTextureIndex(name); });
  mParticles = std::make_unique<ParticleManager>();
  gParticleManager = mParticles.get();
  mImpacts = std::make_unique<ImpactManager>();
  gImpacts = mImpacts.get();
  mNPCs = std::make_unique<NPCManager>();
  gNPCs = mNPCs.get();
  mObjects = std::make_unique<ObjectManager>();
  gObjects = mObjects.get();
  // Recipes name the world objects they take and make; the object types resolve them.
  mMaterials->SetObjectTypeLookup([this](const std::string& name) { return int32_t(mObjects->GetObjectTypeID(name)); });
  // The server's wires reach the wiring through the object messages.
  mWiring = std::make_unique<WiringManager>(*mVertexBufferPool);
  gWiring = mWiring.get();
  mWiring->ListenTo(*mObjects);
  mWiringEditMode = std::make_unique<WiringEditMode>(*mInput, *mWiring, *mVertexBufferPool);
  gWiringEditMode = mWiringEditMode.get();
  mQuests = std::make_unique<QuestManager>();
  gQuests = mQuests.get();
  mLocalPlayer = std::make_unique<LocalPlayer>();
  gLocalPlayer = mLocalPlayer.get();
  mLocalPlayer->Initialize(*mInput);
  mEntities = std::make_unique<EntityManager>();
  gEntities = mEntities.get();
  mClientNPCs = std::make_unique<ClientNPCManager>();
  gClientNPCs = mClientNPCs.get();
  result = InitializeLights();
  if (result < 0)
    return result;
  mMusic = std::make_unique<MusicManager>(*mInput, *mSettings);
  gMusic = mMusic.get();
  mCategories = std::make_unique<Categories>();
  gCategories = mCategories.get();

  result = InitializeScripts();
  if (result < 0)
    return result;
  if (gFonts->mGUIFont == nullptr)
  {
    LOG_ERROR("The fonts script (data\\fonts.as) set no interface font: its family is missing from "
              "data\\startup\\Fonts");
    return -1;
  }
  mConsole->LoadSettings(*mSettings, gFonts->mConsoleFont, gFonts->mLargeHudFont);
  mStatus = std::make_unique<Status>(*mInput, *mSettings);
  gStatus = mStatus.get();
  mMusic->PlayIntroMusic();
  // The server's floating texts come with the object messages. The radar is made ready at each
  // game start. The glass reads its colours; without its texture it draws nothing and the game
  // goes on.
  mFloatingText = std::make_unique<FloatingText>();
  gFloatingText = mFloatingText.get();
  mFloatingText->ListenTo(*mObjects);
  mRadar = std::make_unique<Radar>(*mVertexBufferPool);
  gRadar = mRadar.get();
  mGlass = std::make_unique<GUIGlass>();
  gGlass = mGlass.get();
  mGlass->mConsoleView = Callback<GlassConsoleView()>::Bind<&Console::View>(mConsole.get());
  mGlass->mRenderConsole = Callback<void()>::Bind<&Console::Render>(mConsole.get());
  mGlass->Init();
  mDebugKeys = std::make_unique<DebugKeys>();
  gDebugKeys = mDebugKeys.get();
  mDebugKeys->BindKeys(*mInput);
  mObjectPlacement = std::make_unique<ObjectPlacement>(*mInput);
  gObjectPlacement = mObjectPlacement.get();
  mQuestNotifier = std::make_unique<QuestNotifier>(*mSound);
  mExitMenu = std::make_unique<ExitMenu>(*mInput);
  gExitMenu = mExitMenu.get();
  mGlass->mExitMenuShown = Callback<bool()>::Bind<&ExitMenu::IsVisible>(mExitMenu.get());
  mAvatarMenu = std::make_unique<AvatarMenu>();
  gAvatarMenu = mAvatarMenu.get();
  mHelpMenu = std::make_unique<HelpMenu>(*mInput, *mSettings, folder);
  gHelpMenu = mHelpMenu.get();
  mOptionsMenu = std::make_unique<OptionsMenu>(*mSettings, folder + "Vostrel.cfg");
  gOptionsMenu = mOptionsMenu.get();
  mAccountMenu = std::make_unique<AccountMenu>();
  gAccountMenu = mAccountMenu.get();
  mDebugInfo = std::make_unique<DebugInfo>();
  gDebugInfo = mDebugInfo.get();
  mDebugInfo->BindKeys(*mInput);
  // The explosions' cube damage reads the noise volume, built next.
  mNoise = std::make_unique<NoiseVolume>();
  mProjectiles = std::make_unique<ProjectileManager>(*mNoise);
  gProjectiles = mProjectiles.get();
  mNoise->Build();
  mLogin = std::make_unique<Login>();
  gLogin = mLogin.get();
  mLogin->ShowWelcome();
  mWindow->mUserMessage = Window::UserMessage::Bind<&Login::OnSinglePlayerMessage>(mLogin.get());
  mConnection = std::make_unique<Connection>();
  gConnection = mConnection.get();
  result = mConnection->Initialize(mInput->mActionListener);
  if (result < 0)
    return result;
  mConnection->mAvatarChoice = Callback<void()>::Bind<&AvatarMenu::Open>(mAvatarMenu.get());
  // The options and the terrain's memory cuts tell the game server the ranges they set.
  mGraphics->mSendToServer = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  // No game server is connected yet: the transfers start without a connection.
  mFileTransfer = std::make_unique<FileTransferManager>();
  gFileTransferManager = mFileTransfer.get();

  mThreadPool = std::make_unique<ThreadPool>();
  if (mThreadPool->Start(mSettings->GetInt("Thread Count")) < 0)
    return -1;
  gThreadPool = mThreadPool.get();
  // Chunks change under the pool's voxel lock, which the meshing jobs read under.
  mChunkReceiver = std::make_unique<ChunkReceiver>(*mVoxelOctree, *mChunkCache, mThreadPool->VoxelLock());
  gChunkReceiver = mChunkReceiver.get();
  mChunkReceiver->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mChunkReceiver->mLeaveServer = Callback<void()>::Bind<&Connection::LeaveServer>(mConnection.get());
  mObjects->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mObjects->mCubeRay = PlacedCubeRay(*mCubeOctTree);
  InstallCombat();
  InstallRadar();
  InstallLocalPlayer();
  mConsole->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mStatus->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mQuestNotifier->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mConnection->mHooks.mCreateGameMenus = Callback<void()>::Bind<&MainLoop::CreateGameMenus>(this);
  mLogin->mCreateInventoryWindow = Callback<void()>::Bind<&MainLoop::CreateInventoryWindow>(this);
  mLocalPlayer->mHotkeys->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mWiringEditMode->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mWiringEditMode->mLeaveOtherModes = Callback<void()>::Bind<&LocalPlayer::LeaveEditModes>(mLocalPlayer.get());
  mObjectPlacement->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mObjectPlacement->mFeet = Callback<Fpt3()>::Bind<&LocalPlayer::FeetPosition>(mLocalPlayer.get());
  mConnection->mHooks.mStartPlacement =
    Callback<void(int32_t, float)>::Bind<&ObjectPlacement::StartCarried>(mObjectPlacement.get());
  mLogin->AutoLogin();
  return 0;
}

// Other players' shots fly here as the server announces them and their hits show their impacts, as
// do the projectiles' strikes; the local player's grapple binds its keys, sends its release to the
// server and loses its key requests after each physics step.
void MainLoop::InstallCombat()
{
  mConnection->mHooks.mImpact =
    Callback<void(Fpt3, bool, int32_t)>::Bind<&ImpactManager::BulletImpact>(mImpacts.get());
  mProjectiles->mExplosion =
    Callback<void(const Projectile&, Fpt3, bool, uint32_t)>::Bind<&ImpactManager::Explosion>(mImpacts.get());
  mConnection->mHooks.mProjectileFired =
    Callback<void(Entity&, const CombatMessages::Shot&)>::Bind<&ProjectileManager::FireOtherPlayersShot>(
      mProjectiles.get());
  Grapple& grapple = mLocalPlayer->mGrapple;
  grapple.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  grapple.BindKeys(*mInput);
  grapple.ClearKeysAfterSteps(*mPhysicsWorld);
}

// The radar pulses for other players' shots and for every hit and explosion, and draws on the
// glass's bottom bar.
void MainLoop::InstallRadar()
{
  const auto pulse = Callback<void(Fpt3, float)>::Bind<&Radar::AddPulse>(mRadar.get());
  mConnection->mHooks.mRadarPulse = pulse;
  mImpacts->mRadarPulse = pulse;
  mGlass->mRenderRadar = Callback<void()>::Bind<&Radar::Render>(mRadar.get());
}

// The local player moves the physics world's body in its sub-steps over the terrain, takes its
// keys and settings, talks to the server, obeys its deaths and returns to life, draws its part of
// the glass and reports the glass closing.
void MainLoop::InstallLocalPlayer()
{
  LocalPlayer& player = *mLocalPlayer;
  player.Install(mPhysicsWorld.get(), mVoxelOctree.get());
  player.BindActions(*mInput, *mSettings);
  player.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mConnection->mHooks.mDied = Callback<void()>::Bind<&LocalPlayer::OnDied>(&player);
  mConnection->mHooks.mRespawned = Callback<void()>::Bind<&LocalPlayer::OnRespawned>(&player);
  mGlass->mReportWindowEvent = Callback<void(int)>::Bind<&LocalPlayer::ReportWindowEvent>(&player);
  mGlass->mRenderHud = Callback<void()>::Bind<&LocalPlayer::RenderHud>(&player);
  // The server's choice of weapon; the shots' time on the server's clock; melee blows' impacts.
  mConnection->mHooks.mSwapWeapon = Callback<void(uint32_t)>::Bind<&LocalPlayer::SelectWeapon>(&player);
  mConnection->mHooks.mFirePose = Callback<void(Entity&)>::Bind<&EntityManager::PlayFirePose>(mEntities.get());
  player.mWeapon.mShotTime = Callback<int32_t()>::Bind<&Connection::RenderTime>(mConnection.get());
  player.mWeapon.mImpact = Callback<void(Fpt3, bool, int32_t)>::Bind<&ImpactManager::BulletImpact>(mImpacts.get());
  player.mShowRespawnMenu = Callback<void()>::Bind<&MainLoop::ShowRespawnMenu>(this);
  player.mHelpShown = Callback<bool()>::Bind<&MainLoop::HelpShown>(this);
  player.mShowHelp = Callback<void(const ScanTarget&)>::Bind<&MainLoop::ShowScanHelp>(this);
}

void MainLoop::ShowRespawnMenu()
{
  if (mLocalPlayer->mRespawnMenu == nullptr)
    return;
  const GameWindowState& windows = mConnection->mWindows;
  mLocalPlayer->mRespawnMenu->Show(windows.mRespawnTimer, windows.mRespawnDelay);
}

void MainLoop::CreateGameMenus()
{
  if (mPlayerStats == nullptr)
  {
    mPlayerStats = std::make_unique<PlayerStats>();
    mPlayerStats->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
    mConnection->mHooks.mPlayerStats =
      Callback<void(const UserMessages::PlayerStatsPacket&)>::Bind<&PlayerStats::Receive>(mPlayerStats.get());
  }
  mPlayerStats->Register();
  CreatePartyAndQuestWindows();
  CreateBarterWindow();
  CreateTradeWindow();
  InstallInteract();
}

// The party and quest windows, each on its key, sending through the connection; the quest window
// follows the server's quest messages.
void MainLoop::CreatePartyAndQuestWindows()
{
  const auto send = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  if (mPartyMenu == nullptr)
  {
    mPartyMenu = std::make_unique<PartyMenu>(*mInput);
    mPartyMenu->mSend = send;
  }
  mPartyMenu->Register();
  if (mQuestMenu == nullptr)
  {
    mQuestMenu = std::make_unique<QuestMenu>(*mInput);
    mQuestMenu->mSend = send;
    mConnection->mHooks.mQuestsChanged = Callback<void()>::Bind<&QuestMenu::Refresh>(mQuestMenu.get());
  }
  mQuestMenu->Register();
}

// The vendor window takes the server's vendor messages (12/10).
void MainLoop::CreateBarterWindow()
{
  if (mBarterMenu != nullptr)
    return;
  mBarterMenu = std::make_unique<BarterMenu>();
  mBarterMenu->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mConnection->mHooks.mVendor = Callback<void(PacketData&)>::Bind<&BarterMenu::Receive>(mBarterMenu.get());
}

// The one place the trade window is made: it opens on the server's trade-open message with the
// partner's name and takes the trade's states (12/9).
void MainLoop::CreateTradeWindow()
{
  if (mTradeMenu != nullptr)
    return;
  mTradeMenu = std::make_unique<TradeMenu>(*mInput);
  mTradeMenu->mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  mConnection->mHooks.mTradeOpened = Callback<void()>::Bind<&MainLoop::OpenTrade>(this);
  mConnection->mHooks.mTradeState = Callback<void(PacketData&)>::Bind<&TradeMenu::ReceiveState>(mTradeMenu.get());
}

void MainLoop::OpenTrade()
{
  mTradeMenu->Open(mConnection->mWindows.mTradePartner);
}

// A fresh interaction dispatcher at each game start; the trade window made before it takes its
// turn among the object windows on the interact keys.
void MainLoop::InstallInteract()
{
  GameHooks& hooks = mConnection->mHooks;
  gInteract = nullptr;
  mInteract.reset();
  mInteract = std::make_unique<Interact>(mConnection->mWindows, *mInput);
  gInteract = mInteract.get();
  Interact& interact = *mInteract;
  interact.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
  interact.mPlaySound2D = Callback<void(const std::string&)>::Bind<&SoundManager::PlayNamedSound2D>(mSound.get());
  hooks.mNPCMenu = Callback<void(PacketData&)>::Bind<&Interact::ShowNpcMenu>(&interact);
  hooks.mPlayerMenu = Callback<void(Entity*)>::Bind<&Interact::ShowPlayerMenu>(&interact);
  hooks.mRequest = Callback<void(uint8_t, int32_t)>::Bind<&Interact::ShowRequest>(&interact);
  hooks.mObjectMenu = Callback<void(int32_t)>::Bind<&Interact::ShowObjectMenu>(&interact);
  hooks.mSmelterState = Callback<void(PacketData&)>::Bind<&SmelterMenu::ReadState>(&interact.mSmelter);
  hooks.mContainerChanged = Callback<void()>::Bind<&ContainerMenu::OnContentsChanged>(&interact.mContainer);
  interact.mTradeWindowKey = Callback<bool()>::Bind<&TradeMenu::ReopenOrClose>(mTradeMenu.get());
}

void MainLoop::CreateInventoryWindow()
{
  if (mInventoryMenu == nullptr)
  {
    mInventoryMenu = std::make_unique<InventoryMenu>(*mInput, *mLocalPlayer, mConnection->mWindows.mCrafting);
    gInventoryMenu = mInventoryMenu.get();
    InventoryMenu& window = *mInventoryMenu;
    window.mSend = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(mConnection.get());
    window.mShowItemInfo = Callback<void(ObjectID)>::Bind<&HelpMenu::ShowItemInfo>(mHelpMenu.get());
    window.mStartPlacement = Callback<void(uint32_t, int32_t, float)>::Bind<&MainLoop::PlaceStoredObject>(this);
    mLocalPlayer->mInventory.mCraftingChanged = Callback<void()>::Bind<&MainLoop::OnInventoryChanged>(this);
    mLocalPlayer->mCraftingTabShown = Callback<bool()>::Bind<&InventoryMenu::IsCraftingShown>(&window);
    mLocalPlayer->mHotkeys->mInventoryWindow =
      Callback<HotkeyManager::InventoryWindowView()>::Bind<&InventoryMenu::View>(&window);
  }
  mInventoryMenu->Register();
}

// Each inventory message marks anew the recipes the carried items make: the crafting page's and
// the smelter window's, whether they show or not.
void MainLoop::OnInventoryChanged()
{
  if (mInventoryMenu)
    mInventoryMenu->OnInventoryChanged();
  if (mInteract)
    mInteract->mSmelter.OnInventoryChanged();
}

// A stored world object chosen on the inventory's objects page, unless the server ordered a
// placement that is still going on.
void MainLoop::PlaceStoredObject(uint32_t invID, int32_t objectType, float scale)
{
  ObjectPlacement& placement = *mObjectPlacement;
  if (placement.IsActive() && placement.mServerOrdered)
    return;
  placement.mServerOrdered = false;
  placement.mInventoryID = invID;
  placement.mObjectType = uint32_t(objectType);
  placement.mScale = scale;
  placement.Start();
}

bool MainLoop::HelpShown()
{
  return mHelpMenu != nullptr && mHelpMenu->IsOpen();
}

// A power scan's target in the help window: a material or world object as an item, a creature by
// its type.
void MainLoop::ShowScanHelp(const ScanTarget& target)
{
  if (mHelpMenu == nullptr)
    return;
  switch (target.mKind)
  {
  case ScanTarget::eMaterial:
    mHelpMenu->ShowItemInfo(ObjectID(eMaterial, target.mIndex));
    break;
  case ScanTarget::eWorldObject:
    mHelpMenu->ShowItemInfo(ObjectID(eWorldObject, target.mIndex));
    break;
  case ScanTarget::eCreature:
    mHelpMenu->ShowCreatureInfo(target.mIndex);
    break;
  case ScanTarget::eNothing:
    break;
  }
}

int MainLoop::InitializeWindowAndInput(int& width, int& height, bool& fullScreen)
{
  width = mSettings->GetInt("Screen Width");
  height = mSettings->GetInt("Screen Height");
  fullScreen = mSettings->GetBool("FullScreen");
  if (width < 0 || height < 0 || (width > 0 && height == 0))
  {
    LOG_WARNING("Screen Width " + std::to_string(width) + " and Screen Height " + std::to_string(height) +
                " make no window; using the desktop size");
    width = 0;
    height = 0;
  }
  mLostFocusSleep = mSettings->GetInt("Sleep time while Lost Focus");
  mFrameSleep = mSettings->GetInt("Sleep time");
  mLoginSleep = mSettings->GetInt("Sleep time While In Login");

  mWindow = std::make_unique<Window>();
  gWindow = mWindow.get();
  if (!mWindow->Create(width, height, fullScreen, "Vostrel", mSettings->GetBool("Window Borders")))
    return -1;
  mInput = std::make_unique<InputManager>();
  gInput = mInput.get();
  return mInput->Initialize(*mWindow, width, height, *mSettings);
}

// The device on the window's final size, then what every renderer draws with: input layouts,
// samplers, the vertex-buffer pool, the model, texture and font managers.
int MainLoop::InitializeGraphics(int width, int height, bool fullScreen)
{
  mGraphics = std::make_unique<Graphics>();
  gGraphics = mGraphics.get();
  mGraphics->mShadowCasters = Callback<int(int)>::Bind<&MainLoop::RenderShadowCasters>(this);
  mInputLayouts = std::make_unique<InputLayoutCache>();
  gInputLayoutCache = mInputLayouts.get();
  mSamplers = std::make_unique<SamplerStates>();
  gSamplerStates = mSamplers.get();
  int result = mGraphics->Initialize(width, height, mWindow->Native(), fullScreen, *mSettings);
  if (result < 0)
  {
    LOG_ERROR("Graphics Init Failure");
    return result;
  }
  std::string warning = LowVideoMemoryText(mGraphics->mVideoMemory);
  if (!warning.empty())
    ShowMessageBox("Error", warning);
  result = mSamplers->Create(*mSettings);
  if (result < 0)
  {
    LOG_ERROR("Graphics Init Failure (Sampler)");
    return result;
  }
  mVertexBufferPool = std::make_unique<VertexBufferPool>();
  gVertexBufferPool = mVertexBufferPool.get();
  mSkyScene = std::make_unique<SkyScene>(*mVertexBufferPool, *mSettings);
  gSkyScene = mSkyScene.get();
  mGrass = std::make_unique<Grass>(*mSettings);
  gGrass = mGrass.get();
  mFailVertexUpload = std::getenv(kFailVertexUpload) != nullptr;
  mModels = std::make_unique<ModelManager>();
  gModelManager = mModels.get();
  mModelRenders = std::make_unique<ModelRenderManager>(*mModels);
  gModelRenders = mModelRenders.get();
  mTextures = std::make_unique<TextureManager>();
  gTextureManager = mTextures.get();
  mFonts = std::make_unique<FontManager>();
  gFonts = mFonts.get();
  return 0;
}

std::string MainLoop::LowVideoMemoryText(int videoMemory)
{
  if (videoMemory <= 0 || videoMemory >= kLowVideoMemory)
    return {};
  return "Video card has insufficent video memory to meet min requirements. 512MB required, " +
         std::to_string(videoMemory) + "MB detected. \n Extremely low performance may result";
}

int MainLoop::InitializeLights()
{
  mLights = std::make_unique<LightManager>();
  gLightManager = mLights.get();
  if (int result = mLights->Initialize(); result < 0)
  {
    LOG_ERROR("Could not initilize lighting");
    return result;
  }
  mLights->AddListener(LightManager::Listener::Bind<&ObjectLooseOcttreeBranch::LinkLight>(&mObjects->Root()));
  mLights->AddListener(LightManager::Listener::Bind<&VoxelOctree::AddLight>(mVoxelOctree.get()));
  mLights->AddListener(LightManager::Listener::Bind<&CubeOctTree::OnLightAdded>(mCubeOctTree.get()));
  mLights->mOwnerPlacement = LightManager::OwnerPlacementFinder(nullptr, [](void*, const ObjectRef& owner) {
    const Object* object = owner.Get<Object>(ObjectRef::eObject);
    return object ? &object->mModelView : nullptr;
  });
  mLights->mCellLights = LightManager::CellLightsFinder(&mObjects->Root(), [](void* root, Fpt3 position) {
    return static_cast<const LightList*>(&static_cast<ObjectLooseOcttreeBranch*>(root)->FindCell(position).mLights);
  });
  return 0;
}

int MainLoop::InitializeScripts()
{
  mScripts = std::make_unique<ScriptManager>(ScriptManager::eClient);
  int result = mScripts->Initialize();
  if (result < 0)
    return result;
  gScript = mScripts.get();
  mScripts->SetConsoleSink([](const std::string& text) { gConsole->AddItem(text); });
  RegisterScriptInterface();
  mMods = std::make_unique<ModManager>();
  gModManager = mMods.get();
  result = mScripts->RunClientScripts(*mMods);
  if (result < 0)
  {
    LOG_ERROR("Could not load key bindings");
    return result;
  }
  return 0;
}

// Every script-visible type of the client, in the order later types need earlier ones. A
// failing registration is in the log through the engine's message callback; the scripts that
// use it then fail to build.
void MainLoop::RegisterScriptInterface()
{
  AngelScript::asIScriptEngine* engine = mScripts->Engine();
  InputManager::RegisterScriptInterface(engine);
  FontManager::RegisterScriptInterface(engine);
  QuestManager::RegisterScriptTypes(engine);
  RegisterObjectRefTypes(engine);
  Light::RegisterRefType(engine);
  UniversalObject::RegisterScriptInterface(engine);
  SoundManager::RegisterScriptInterface(engine);
  NPCManager::RegisterScriptInterface(engine, ScriptManager::eClient);
  ObjectManager::RegisterScriptInterface(engine);
  WeaponManager::RegisterScriptInterface(engine);
  MaterialManager::RegisterScriptInterface(engine);
  ArmorManager::RegisterScriptInterface(engine);
  QuestManager::RegisterScriptInterface(engine);
  // References name other players too; scripts never own them.
  engine->RegisterObjectType("Player", 0, AngelScript::asOBJ_REF | AngelScript::asOBJ_NOCOUNT);
  RegisterObjectRefMembers<Object, NPCBody, PlayerReference>(engine);
  Light::RegisterScriptType(engine);
  ParticleSystem::RegisterScriptType(engine);
  MusicManager::RegisterScriptInterface(engine);
  Categories::RegisterScriptInterface(engine);
  Console::RegisterScriptInterface(engine);
  ImpactManager::RegisterScriptInterface(engine);
  DebugKeys::RegisterScriptInterface(engine);
}

int MainLoop::Run()
{
  for (;;)
  {
    if (!DispatchEvents())
      return 0;
    int result = Frame();
    mInput->mMouseDeltaX = 0;
    mInput->mMouseDeltaY = 0;
    if (result != 0)
      return result;
  }
}

bool MainLoop::DispatchEvents()
{
  if (QuitSignal::Requested())
  {
    LOG_INFO("Quit signal received");
    return false;
  }
  WindowEvent event;
  while (mWindow->Native().PollEvent(event))
  {
    if (!HandleEvent(event))
      return false;
  }
  // The single-player server's messages reach the window as its own messages would.
  int32_t code = 0;
  int32_t value = 0;
  while (mLogin && mLogin->mSinglePlayer.Receive(code, value))
    mWindow->OnUserMessage(code, value);
  return true;
}

bool MainLoop::HandleEvent(const WindowEvent& event)
{
  switch (event.mType)
  {
  case WindowEvent::eQuit:
    return false;
  case WindowEvent::eKeyDown:
    HandleKeyDown(event);
    break;
  case WindowEvent::eKeyUp:
    mTextSuppressed = false;
    mInput->KeyUp(event.mKey);
    break;
  case WindowEvent::eText:
    if (!mTextSuppressed)
      HandleText(event.mText);
    break;
  default:
    mWindow->MessageHandler(event);
    break;
  }
  return true;
}

// A key a binding took types nothing. Backspace and Enter have no text of their own: a press no
// binding took types their character codes 8 and 13.
void MainLoop::HandleKeyDown(const WindowEvent& event)
{
  mTextSuppressed = mInput->KeyDown(event.mKey);
  if (mTextSuppressed)
    return;
  if (event.mKey == 8)
    HandleText(kBackspace);
  else if (event.mKey == 13)
    HandleText(kEnter);
}

void MainLoop::HandleText(const std::string& text)
{
  for (char c : text)
    mInput->OnChar(static_cast<unsigned char>(c));
}

float MainLoop::FrameTime()
{
  float dt = mTimer->GetElapsed(true);
  if (mFirstFrame)
  {
    mFirstFrame = false;
    dt = kFirstFrameTime;
  }
  return std::min(dt, kMaxFrameTime);
}

int MainLoop::ClockStep(float dt)
{
  return static_cast<int>(dt * 1000.0f + 0.5f);
}

int MainLoop::Frame()
{
  float dt = FrameTime();
  mWindow->mFocused = mWindow->Native().HasFocus();
  int result = mInput->Update(dt);
  if (result < 0)
  {
    LOG_ERROR("Input Failure");
    return result;
  }
  // The quit the pause menu's question confirmed ends the loop.
  if (mExitMenu->IsQuitRequested())
    return 1;
  if (gGameState == eInGame)
    mVoxelRender->Calc(dt);
  mGui->Update(dt);
  mParticles->Update(dt, mGraphics->mCamera, mGraphics->mView);
  if (gGameState == eInGame)
    mPhysicsWorld->Calc(dt);
  if (gGameState == eInGame)
  {
    mProjectiles->Calc(dt);
    mLocalPlayer->Calc(dt);
    mRadar->Update(dt);
  }
  // World: in game the wiring, the grass and the sky.
  if (gGameState == eInGame)
    CalcWiring();
  if (gGameState == eInGame && mGrass)
    mGrass->Update(dt, mLocalPlayer->mPosition);
  if (gGameState == eInGame && mSkyScene)
    mSkyScene->Update(dt);
  mSound->Update(dt, ListenerCamera());
  mThreadPool->Update();
  mVoxelRender->ExpandTerrainTextures();
  mConsole->Update(dt);
  if (gGameState == eInGame)
  {
    mEntities->Update(dt, mConnection->mServerTime, mConnection->mHalfPing);
    mClientNPCs->Calc(dt, mConnection->mServerTime, mConnection->mHalfPing);
  }
  mExitMenu->FrameUpdate(dt);
  mObjects->Calc(dt);
  mFloatingText->Update(dt, mGraphics->mView, mGraphics->mProjection);
  mStatus->UpdateText(dt);
  mDebugInfo->Update(dt);
  mLights->Update();
  mMusic->Update(dt);
  mQuestNotifier->Update(mConnection->mWindows.mQuestOffers);
  mConnection->AdvanceClock(ClockStep(dt));
  result = mConnection->mNetwork.Calc();
  if (result < 0)
    return result;
  // World: in game the queued voxel data is applied here; the map stream pauses while the
  // terrain renderer has many regions waiting to be meshed.
  if (gGameState == eInGame)
    mChunkReceiver->ProcessCubeData(mVoxelRender->Queue().size());
  int budget = kFileTransferBudget;
  mFileTransfer->Update(budget);
  SelectObjects();
  if (mModelRenders)
    mModelRenders->FlushInstances();
  result = mFailVertexUpload ? -1 : mVertexBufferPool->Upload();
  if (result < 0)
  {
    LOG_ERROR("Vertex buffer failure");
    return result;
  }
  result = Render();
  if (result < 0)
  {
    LOG_ERROR("Direct3D Render Failure");
    return result;
  }
  SleepAfterFrame();
  return 0;
}

Matrix MainLoop::ListenerCamera()
{
  return gGraphics ? gGraphics->mCamera : Matrix();
}

void MainLoop::SelectObjects()
{
  if (gGraphics == nullptr)
    return;
  ObjectView view;
  view.mCamera = gGraphics->mCamera.mPos;
  view.mView = gGraphics->mView;
  view.mProjection = gGraphics->mProjection;
  view.mViewingRange = gGraphics->mViewingRange;
  view.mFloraRange = gGraphics->mFloraRange;
  view.mMapRange = gGraphics->mServerViewRange;
  mObjects->Render(view);
}

void MainLoop::CalcWiring()
{
  if (gGraphics == nullptr)
    return;
  WiringManager::View view;
  view.mCamera = gGraphics->mCamera.mPos;
  view.mDirection = gGraphics->mCamera.mForward;
  view.mFloraRange = gGraphics->mFloraRange;
  view.mMapRange = gGraphics->mServerViewRange;
  mWiringEditMode->CalcWires(view);
}

int MainLoop::SleepTime(bool inGame, bool focused, int loginSleep, int frameSleep, int lostFocusSleep)
{
  int sleep = -1;
  if (!inGame)
    sleep = std::max(sleep, loginSleep);
  return std::max(sleep, focused ? frameSleep : lostFocusSleep);
}

void MainLoop::SleepAfterFrame()
{
  int sleep = SleepTime(gGameState == eInGame, mWindow->mFocused, mLoginSleep, mFrameSleep, mLostFocusSleep);
  if (sleep > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
  else if (sleep == 0)
    std::this_thread::yield();
}

// What draws goes before the device it draws with; the window goes after it.
void MainLoop::ShutdownGraphics()
{
  gFonts = nullptr;
  mFonts.reset();
  if (mTextures)
    mTextures->Release();
  gTextureManager = nullptr;
  mTextures.reset();
  if (mInputLayouts)
    mInputLayouts->Release();
  gInputLayoutCache = nullptr;
  mInputLayouts.reset();
  gSamplerStates = nullptr;
  mSamplers.reset();
  if (mImpacts)
    mImpacts->Release();
  gImpacts = nullptr;
  mImpacts.reset();
  if (mObjects)
    mObjects->mFloatingText = {};
  gFloatingText = nullptr;
  mFloatingText.reset();
  // The lights' constant buffers, the models' buffers, the terrain textures and the wiring
  // markers go with the device; their owners live on.
  if (mModelRenders)
    mModelRenders->Release();
  if (mWiringEditMode)
    mWiringEditMode->Release();
  if (mObjectPlacement)
    mObjectPlacement->ReleaseGhost();
  if (mLights)
    mLights->Release();
  if (mSkyScene)
    mSkyScene->Release();
  if (mGrass)
    mGrass->Release();
  if (mVoxelRender)
    mVoxelRender->Release();
  if (mGraphics)
    mGraphics->Shutdown();
  gGraphics = nullptr;
  mGraphics.reset();
}

void MainLoop::Shutdown()
{
  if (mWindow)
    mWindow->mShuttingDown = true;
  // The local player's bars go with the buffer pool they were drawn from; the player itself
  // stays until the world goes. The projectiles leave the players' grapples first.
  if (mLocalPlayer)
    mLocalPlayer->ReleaseResources();
  gProjectiles = nullptr;
  mProjectiles.reset();
  mNoise.reset();
  gLogin = nullptr;
  mLogin.reset();
  gDebugInfo = nullptr;
  mDebugInfo.reset();
  gDebugKeys = nullptr;
  mDebugKeys.reset();
  gConsole = nullptr;
  mConsole.reset();
  // Scripts may still hold particle systems; the manager's are let go before what they draw with.
  if (mParticles)
    mParticles->Release();
  gParticleManager = nullptr;
  mParticles.reset();
  ShutdownGraphics();
  if (mWindow)
    mWindow->Destroy();
  gWindow = nullptr;
  mWindow.reset();
  gGUIManager = nullptr;
  mGui.reset();
  // The workers stop before anything their jobs use is deleted.
  gChunkReceiver = nullptr;
  mChunkReceiver.reset();
  gThreadPool = nullptr;
  mThreadPool.reset();
  gVoxelOctree = nullptr;
  mVoxelOctree.reset();
  gVoxelRender = nullptr;
  mVoxelRender.reset();
  // The cube meshes take their bodies out of the physics world, which is deleted later.
  gCubeOctTree = nullptr;
  mCubeOctTree.reset();
  // The inventory window leaves the local player's callbacks before it goes.
  if (mLocalPlayer && mInventoryMenu)
  {
    mLocalPlayer->mInventory.mCraftingChanged = {};
    mLocalPlayer->mCraftingTabShown = {};
    mLocalPlayer->mHotkeys->mInventoryWindow = {};
  }
  gInventoryMenu = nullptr;
  mInventoryMenu.reset();
  // The interaction windows leave the connection's messages and the glass.
  if (mConnection)
    mConnection->mHooks = GameHooks();
  gInteract = nullptr;
  mInteract.reset();
  gGrass = nullptr;
  mGrass.reset();
  gSkyScene = nullptr;
  mSkyScene.reset();
  gWorldMap = nullptr;
  mWorldMap.reset();
  gClientSettings = nullptr;
  mSettings.reset();
  mTimer.reset();
  gQuests = nullptr;
  mQuests.reset();
  gWeapons = nullptr;
  mWeapons.reset();
  gArmors = nullptr;
  mArmors.reset();
  // The statistics window outlives the connection, and its panel's hide asks the server to stop
  // the statistics: from here on it asks nothing.
  if (mPlayerStats)
    mPlayerStats->mSend = {};
  gConnection = nullptr;
  mConnection.reset();
  // The NPCs and players stop their sounds before the sound system goes.
  gClientNPCs = nullptr;
  mClientNPCs.reset();
  gEntities = nullptr;
  mEntities.reset();
  gLocalPlayer = nullptr;
  mLocalPlayer.reset();
  gModManager = nullptr;
  mMods.reset();
  gMaterials = nullptr;
  mMaterials.reset();
  gNPCs = nullptr;
  mNPCs.reset();
  gObjects = nullptr;
  mObjects.reset();
  gModelRenders = nullptr;
  mModelRenders.reset();
  gModelManager = nullptr;
  mModels.reset();
  if (mGlass)
    mGlass->mRenderRadar = {};
  gRadar = nullptr;
  mRadar.reset();
  gOptionsMenu = nullptr;
  mOptionsMenu.reset();
  gHelpMenu = nullptr;
  mHelpMenu.reset();
  if (mGlass)
    mGlass->mExitMenuShown = {};
  gExitMenu = nullptr;
  mExitMenu.reset();
  mPlayerStats.reset();
  mTradeMenu.reset();
  mBarterMenu.reset();
  mQuestMenu.reset();
  mPartyMenu.reset();
  gStatus = nullptr;
  mStatus.reset();
  gLightManager = nullptr;
  mLights.reset();
  gSound = nullptr;
  mSound.reset();
  gWiringEditMode = nullptr;
  mWiringEditMode.reset();
  if (mObjectPlacement)
    mObjectPlacement->ReleaseGhost();
  gObjectPlacement = nullptr;
  mObjectPlacement.reset();
  gWiring = nullptr;
  mWiring.reset();
  gAvatarMenu = nullptr;
  mAvatarMenu.reset();
  gAccountMenu = nullptr;
  mAccountMenu.reset();
  gPhysicsWorld = nullptr;
  mPhysicsWorld.reset();
  // Writes the cache file first.
  mChunkCache.reset();
  // The music leaves its input actions before they go; its voice went with the sound manager.
  gMusic = nullptr;
  mMusic.reset();
  gInput = nullptr;
  mInput.reset();
  if (mScripts)
    mScripts->Shutdown();
  gScript = nullptr;
  mScripts.reset();
  gGlass = nullptr;
  mGlass.reset();
  if (mFileSystemStarted)
    FileSystem::Shutdown();
  mFileSystemStarted = false;
  gFileTransferManager = nullptr;
  mFileTransfer.reset();
  gCategories = nullptr;
  mCategories.reset();
  mQuestNotifier.reset();
  gVertexBufferPool = nullptr;
  mVertexBufferPool.reset();
  if (mLogOpen)
    ErrorLog::Close();
  mLogOpen = false;
}
