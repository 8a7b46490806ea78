#pragma once
// The client's life: Initialize creates every long-lived object in one fixed order, Run pumps
// the window's events and runs a Frame whenever none waits, Shutdown deletes everything in
// another fixed order (skipping what was never made, so it is safe after a failed start).
// Every manager is a global pointer, null before its creation and after its deletion.
// Main thread only.

#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/RepeatedFailureLog.h"
#include "Shared/Foundation/Timer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class AccountMenu;
class ArmorManager;
class AvatarMenu;
class BarterMenu;
class Categories;
class ChunkCache;
class ClientNPCManager;
class EntityManager;
class ExitMenu;
class FloatingText;
class Grass;
class HelpMenu;
class Interact;
class InventoryMenu;
class LocalPlayer;
class ChunkReceiver;
class Connection;
class Console;
class DebugInfo;
class DebugKeys;
class CubeOctTree;
class FileTransferManager;
class FontManager;
class GUIGlass;
class ImpactManager;
class GUIManager;
class Graphics;
class InputLayoutCache;
class InputManager;
class LightManager;
class Login;
class MaterialManager;
class ModManager;
class ModelManager;
class ModelRenderManager;
class MusicManager;
class NoiseVolume;
class NPCManager;
class ObjectManager;
class OptionsMenu;
class PlayerStats;
class ParticleManager;
class PartyMenu;
class PhysicsWorld;
class ProjectileManager;
class Radar;
class QuestManager;
class QuestMenu;
class QuestNotifier;
class SamplerStates;
class ScriptManager;
class SettingsFile;
class SoundManager;
class Status;
class TextureManager;
class ThreadPool;
class TradeMenu;
class VertexBufferPool;
class VoxelOctree;
class SkyScene;
class VoxelRender;
class WeaponManager;
class WiringEditMode;
class ObjectPlacement;
class WiringManager;
class Window;
class WorldMap;
struct WindowEvent;
struct ScanTarget;

class MainLoop
{
public:
  // The protocol version the client speaks, also in its version line.
  static constexpr int kVersion = 68;
  // A frame never simulates more than this, however long the last one took.
  static constexpr float kMaxFrameTime = 0.5f;
  static constexpr float kFirstFrameTime = 0.01f;
  // File-transfer bytes a frame may move.
  static constexpr int kFileTransferBudget = 10000;
  // Below this much video memory (MiB) start-up warns that the game will run slowly.
  static constexpr int kLowVideoMemory = 400;

  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // 0, or the negative result of the step that failed (its reason is in the log).
  int Initialize();
  // 0 when the player closed the window or the process was asked to stop; otherwise the non-zero
  // result of the frame that ended the loop (negative for a failure).
  int Run();
  // Handles every event that waits; false when one of them ends the loop.
  bool DispatchEvents();
  // One frame: 0 to go on, 1 to quit, negative on failure.
  int Frame();
  // Draws and presents the frame in the fixed order of the passes below: 0, or the negative
  // result of the step that failed.
  int Render();
  // Draws every shadow caster into the current shadow cascade; the shadow maps call it back.
  int RenderShadowCasters(int cascade);
  static float PlayerRangeSquared();
  // The sun's view matrix: from the origin against the direction towards the sun.
  static Matrix SunView(Fpt3 sunDirection);
  void Shutdown();

  // The text of the start-up error box.
  static std::string StartupErrorText();
  // The sleep after a frame in milliseconds, -1 for none: the login sleep while not in game, then
  // the frame sleep with the focus or the lost-focus sleep without, the largest winning.
  static int SleepTime(bool inGame, bool focused, int loginSleep, int frameSleep, int lostFocusSleep);
  // Milliseconds the server clock advances in a frame of dt seconds: dt x 1000 rounded half up.
  static int ClockStep(float dt);
  // The warning start-up shows for a video card with less than kLowVideoMemory MiB; empty when
  // there is enough, or when the driver reports no figure (0).
  static std::string LowVideoMemoryText(int videoMemory);

private:
  int InitializeWindowAndInput(int& width, int& height, bool& fullScreen);
  int InitializeGraphics(int width, int height, bool fullScreen);
  void ShutdownGraphics();
  // The passes of Render, in their order.
  int RenderOpaqueScene();
  // Updates, renders and publishes the sun's shadow cascades.
  int RenderShadows();
  void RenderTransparentModels();
  void RenderTransparency();
  void RenderWiring();
  int RenderInterface();
  void PresentFrame();
  // The light manager with its three listeners: objects, terrain, placed cubes.
  void InstallCombat();
  void InstallRadar();
  void InstallLocalPlayer();
  // The death seam of the local player: the respawn window with the connection's timer and delay.
  void ShowRespawnMenu();
  // The player entered a game: the statistics, party, quest, vendor and trade windows are made
  // once and registered with the glass, and the interaction dispatcher is made afresh.
  void CreateGameMenus();
  void CreatePartyAndQuestWindows();
  void CreateBarterWindow();
  void CreateTradeWindow();
  void OpenTrade();
  // A new interaction dispatcher with its windows, wired to the connection's window messages.
  void InstallInteract();
  // The player entered a game: the inventory window is made once, wired to the local player, the
  // connection and the help window, and registered with the glass.
  void CreateInventoryWindow();
  void OnInventoryChanged();
  void PlaceStoredObject(uint32_t invID, int32_t objectType, float scale);
  bool HelpShown();
  void ShowScanHelp(const ScanTarget& target);
  int InitializeLights();
  int InitializeScripts();
  void RegisterScriptInterface();
  // The event handling of Run; false when the event ends the loop.
  bool HandleEvent(const WindowEvent& event);
  void HandleKeyDown(const WindowEvent& event);
  void HandleText(const std::string& text);
  float FrameTime();
  // The camera the listener hears from: the renderer's, or the origin before it exists.
  static Matrix ListenerCamera();
  // The objects to draw this frame, once the renderer exists.
  void SelectObjects();
  // The wire ribbons and the wiring edit mode's pick of this frame, from the renderer's camera.
  void CalcWiring();
  void SleepAfterFrame();

  std::unique_ptr<Timer> mTimer;
  bool mFirstFrame = true;
  int mLostFocusSleep = 0;
  int mFrameSleep = 0;
  int mLoginSleep = 0;
  // The key press before the typed text was taken by a binding: its text is not typed.
  bool mTextSuppressed = false;
  bool mLogOpen = false;
  bool mFileSystemStarted = false;
  RepeatedFailureLog mPresentFailures{std::chrono::minutes(1)};
  bool mFailVertexUpload = false;

  std::unique_ptr<SettingsFile> mSettings;
  std::unique_ptr<Window> mWindow;
  std::unique_ptr<InputManager> mInput;
  std::unique_ptr<WorldMap> mWorldMap;
  std::unique_ptr<SoundManager> mSound;
  std::unique_ptr<MusicManager> mMusic;
  std::unique_ptr<Graphics> mGraphics;
  std::unique_ptr<InputLayoutCache> mInputLayouts;
  std::unique_ptr<SamplerStates> mSamplers;
  std::unique_ptr<VertexBufferPool> mVertexBufferPool;
  std::unique_ptr<SkyScene> mSkyScene;
  std::unique_ptr<Grass> mGrass;
  std::unique_ptr<ModelManager> mModels;
  std::unique_ptr<ModelRenderManager> mModelRenders;
  std::unique_ptr<TextureManager> mTextures;
  std::unique_ptr<FontManager> mFonts;
  std::unique_ptr<Console> mConsole;
  std::unique_ptr<DebugKeys> mDebugKeys;
  std::unique_ptr<DebugInfo> mDebugInfo;
  std::unique_ptr<GUIManager> mGui;
  std::unique_ptr<GUIGlass> mGlass;
  std::unique_ptr<WeaponManager> mWeapons;
  std::unique_ptr<ArmorManager> mArmors;
  std::unique_ptr<MaterialManager> mMaterials;
  std::unique_ptr<ParticleManager> mParticles;
  std::unique_ptr<ImpactManager> mImpacts;
  std::unique_ptr<NPCManager> mNPCs;
  std::unique_ptr<ObjectManager> mObjects;
  std::unique_ptr<WiringManager> mWiring;
  std::unique_ptr<WiringEditMode> mWiringEditMode;
  std::unique_ptr<ObjectPlacement> mObjectPlacement;
  std::unique_ptr<LightManager> mLights;
  std::unique_ptr<Categories> mCategories;
  std::unique_ptr<QuestManager> mQuests;
  std::unique_ptr<LocalPlayer> mLocalPlayer;
  std::unique_ptr<EntityManager> mEntities;
  std::unique_ptr<ClientNPCManager> mClientNPCs;
  std::unique_ptr<ScriptManager> mScripts;
  std::unique_ptr<ModManager> mMods;
  std::unique_ptr<Status> mStatus;
  std::unique_ptr<FloatingText> mFloatingText;
  std::unique_ptr<Radar> mRadar;
  std::unique_ptr<PlayerStats> mPlayerStats;
  std::unique_ptr<QuestNotifier> mQuestNotifier;
  std::unique_ptr<PartyMenu> mPartyMenu;
  std::unique_ptr<QuestMenu> mQuestMenu;
  std::unique_ptr<BarterMenu> mBarterMenu;
  std::unique_ptr<TradeMenu> mTradeMenu;
  std::unique_ptr<InventoryMenu> mInventoryMenu;
  std::unique_ptr<Interact> mInteract;
  std::unique_ptr<ExitMenu> mExitMenu;
  std::unique_ptr<AvatarMenu> mAvatarMenu;
  std::unique_ptr<HelpMenu> mHelpMenu;
  std::unique_ptr<OptionsMenu> mOptionsMenu;
  std::unique_ptr<AccountMenu> mAccountMenu;
  std::unique_ptr<Login> mLogin;
  std::unique_ptr<Connection> mConnection;
  std::unique_ptr<FileTransferManager> mFileTransfer;
  std::unique_ptr<ThreadPool> mThreadPool;
  std::unique_ptr<VoxelOctree> mVoxelOctree;
  std::unique_ptr<VoxelRender> mVoxelRender;
  std::unique_ptr<PhysicsWorld> mPhysicsWorld;
  std::unique_ptr<CubeOctTree> mCubeOctTree;
  std::unique_ptr<ChunkCache> mChunkCache;
  std::unique_ptr<ChunkReceiver> mChunkReceiver;
  std::unique_ptr<ProjectileManager> mProjectiles;
  std::unique_ptr<NoiseVolume> mNoise;
};
