#pragma once
// The dedicated server's life: the main thread's start-up (log, settings, console, engine
// thread), its console pump while the engine runs, and the engine thread's start-up order, frame
// loop and shutdown. The process creates one MainLoop; destroying it deletes every manager in
// the fixed order and closes the log.
//
// Threads: Initialize, PumpMessages and the destructor run on the main thread; RunThread,
// ThreadInitialize and Frame on the engine thread, under the engine lock.

#include "Platform/ServerConsole/ServerConsole.h"
#include "Server/Shell/StartupReport.h"
#include "Shared/Foundation/Timer.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class Announce;
class ArmorManager;
class Categories;
class CubeOctTree;
class EngineThread;
class FrameWorkFile;
class ItemValueTable;
class MaterialManager;
class ModelManager;
class NPCManager;
class ObjectManager;
class ProjectileManager;
class WiringManager;
class QuestManager;
class ModManager;
class SaveState;
class ServerNPCManager;
class ServerScriptManager;
class ServerStats;
class ServerVoxelOctTree;
class SettingsFile;
class SinglePlayer;
class UserManager;
class WaterSimulation;
class WeaponManager;
class WorldMap;
class WorkerPool;
class WorldTerrain;

class MainLoop
{
public:
  // The protocol version the server speaks, also in its version line.
  static constexpr int kProtocolVersion = 68;
  static constexpr float kDefaultFrameTimeMs = 10.0f;

  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // "Vostrel Server version 0." and the protocol version.
  static std::string VersionText();
  // True when the command line, lower-cased, is exactly "-singleplayer".
  static bool IsSinglePlayerSwitch(const std::string& commandLine);

  // Opens the log and the settings, sets up the console and starts the engine thread.
  // 0 when the engine thread runs, -1 with the reason in the log's error summary.
  int Initialize(const std::string& commandLine);
  // Serves the console until the engine thread has finished; returns the engine's result.
  int PumpMessages();
  // Tells whoever started the server that it ends after a failure: code 4 to the single-player
  // client, otherwise header + the log's error summary + a pointer to the log on stderr.
  void ReportFailure(const std::string& header);

  bool IsSinglePlayer() const { return mSinglePlayerMode; }

private:
  void RunThread();
  int ThreadInitialize();
  int RegisterScriptInterface();
  int Frame();
  void Step(float stepSeconds);
  void PlugSaveSections();
  void CreateAnnounce();
  int InitializeWorldMap();
  int LoadWorld();
  int GenerateWorld();
  int SaveWorld();

  // The port users connect to: the one taken when "Port=0" asked for any free port. Engine
  // lock.
  int ListeningPort() const;
  void PrintStatus();
  void ReportStartup();
  void PrintCommands(const std::string& unknown) const;
  void EndSession();
  void WaitForEngine() const;

  bool mSinglePlayerMode = false;
  bool mFirstFrame = true;
  float mFrameTimeMs = kDefaultFrameTimeMs;
  std::string mFolder;
  ServerConsole mConsole;
  StartupReport mStartupReport;
  // Published by the engine thread before it sets the engine's ready flag.
  std::atomic<int> mReadyPort = 0;
  std::atomic<bool> mUnlisted = false;

  // Managers, in the order they are created; the destructor deletes them in its own order.
  std::unique_ptr<SinglePlayer> mSinglePlayer;
  std::unique_ptr<SettingsFile> mSettings;
  std::unique_ptr<EngineThread> mEngine;
  std::unique_ptr<ServerStats> mStats;
  std::unique_ptr<UserManager> mUsers;
  // Multiplayer only: the server's link to the announce service, on the user manager's network.
  std::unique_ptr<Announce> mAnnounce;
  std::unique_ptr<ServerVoxelOctTree> mVoxelTree;
  std::unique_ptr<WorldMap> mWorldMap;
  // Every core's share of building the new world's terrain; declared before its user.
  std::unique_ptr<WorkerPool> mWorkers;
  std::unique_ptr<WorldTerrain> mTerrain;
  // Set once a save's world-map section was read: a save refused after that point leaves the map
  // holding the refused world, which a new world must not build on.
  bool mWorldMapRead = false;
  std::unique_ptr<ModManager> mMods;
  std::unique_ptr<ProjectileManager> mProjectiles;
  std::unique_ptr<MaterialManager> mMaterials;
  std::unique_ptr<ObjectManager> mObjects;
  std::unique_ptr<WiringManager> mWiring;
  std::unique_ptr<ServerScriptManager> mScripts;
  std::unique_ptr<NPCManager> mNPCs;
  // The live NPCs beside the NPC content; deleted before it.
  std::unique_ptr<ServerNPCManager> mLiveNPCs;
  std::unique_ptr<WeaponManager> mWeapons;
  std::unique_ptr<ArmorManager> mArmors;
  std::unique_ptr<ModelManager> mModels;
  std::unique_ptr<QuestManager> mQuests;
  std::unique_ptr<Categories> mCategories;
  std::unique_ptr<SaveState> mSave;
  std::unique_ptr<CubeOctTree> mCubes;
  std::unique_ptr<WaterSimulation> mWater;
  std::unique_ptr<ItemValueTable> mItemValues;
  bool mFileSystemStarted = false;
  std::unique_ptr<Timer> mFrameTimer;
  // Each frame's work time, when a test asks for it.
  std::unique_ptr<FrameWorkFile> mFrameWork;
};
