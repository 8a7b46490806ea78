#pragma once
// A multiplayer game for tests: the real AnnounceService and the real Server registered with it,
// each in a program folder of its own below one temporary folder. The server runs the test world
// with a mod that gives every new player five stones at the first spawn; players log in to the
// service and join the server from its list. StartServer registers the server with a service the
// test started itself instead.

#include "Shared/Foundation/SettingsFile.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/ServerTestWorld.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnnouncedServer
{
public:
  static constexpr const char* kServerName = "Play Test";
  // What the starter mod gives: five of the test world's "Stone" (material 5).
  static constexpr float kStarterStones = 5.0f;
  static constexpr uint32_t kStoneMaterial = 5;

  // The service, then the server on the test world with that content, for as many users, on a
  // square map of that many units; false (with the programs' output) when either did not come up.
  // What else the server needs (models) is written below ServerHome before.
  testing::AssertionResult Start(const std::vector<std::string>& environment = {},
                                 const std::string& content = ServerTestWorld::kContent, int maxUsers = 8,
                                 uint32_t mapSize = ServerTestWorld::kMapSize)
  {
    mFolder.Write("service/AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    mService = std::make_unique<AnnounceServiceProcess>(mServiceHome);
    if (!mService->WaitForListening())
      return testing::AssertionFailure() << mService->Output();
    return StartServer(*mService, environment, content, maxUsers, mapSize);
  }

  // The server alone, registered with that (listening) service.
  testing::AssertionResult StartServer(AnnounceServiceProcess& service, const std::vector<std::string>& environment = {},
                                       const std::string& content = ServerTestWorld::kContent, int maxUsers = 8,
                                       uint32_t mapSize = ServerTestWorld::kMapSize)
  {
    TestWorld::WriteSources(mServerHome, TestWorld::MakeSources(mapSize, mapSize), ServerTestWorld::MapSettings(mapSize));
    ServerTestWorld::WriteContent(mServerHome, content);
    ServerTestWorld::WriteMod(mServerHome, "starter", kStarterMod);
    ServerTestWorld::ShareClientContent(mServerHome);
    // The shipped settings, on a free port of loopback, registered with the service.
    SettingsFile settings;
    settings.LoadSettings(std::string(VOSTREL_SOURCE_DIR) + "/data/Server.cfg");
    const std::pair<const char*, std::string> changes[] = {
      {"Server Name", kServerName}, {"Frame Time", "10"}, {"Max Users", std::to_string(maxUsers)}, {"Port", "0"},
      {"Server Binding Address", "127.0.0.1"}, {"User Map Bandwidth", "100000"},
      {"Announce Server Address", "127.0.0.1"}, {"Announce Server Port", std::to_string(service.Port())},
      {"Announce Server Key", service.KeyText()}};
    for (const auto& [key, value] : changes)
      settings.SetString(key, value);
    for (const auto& [key, value] : mServerSettings)
      settings.SetString(key, value);
    settings.SaveSettings((mServerHome / "Server.cfg").string());
    mServer = std::make_unique<ProgramProcess>("Server", mServerHome, std::vector<std::string>{}, environment);
    if (!service.WaitForLog(std::string("Server registered: ") + kServerName))
      return testing::AssertionFailure() << mServer->Log();
    return testing::AssertionSuccess();
  }

  // More lines of the server's settings, set before Start.
  std::vector<std::pair<std::string, std::string>> mServerSettings;

  const std::filesystem::path& ServerHome() const { return mServerHome; }
  AnnounceServiceProcess& Service() { return *mService; }
  ProgramProcess& Server() { return *mServer; }

private:
  // New players start with kStarterStones of the world's "Stone".
  static constexpr const char* kStarterMod = R"(
#if SERVER
int GiveStarterStones(User@ user)
{
  user.AddMaterial("Stone", 5.0f);
  return 0;
}
#endif

int InstallScript()
{
#if SERVER
  gUsers.AddFirstSpawnScript(GiveStarterStones);
#endif
  return 0;
}
)";

  TempFolder mFolder;
  std::filesystem::path mServiceHome = mFolder.Path() / "service";
  std::filesystem::path mServerHome = mFolder.Path() / "server";
  std::unique_ptr<AnnounceServiceProcess> mService;
  std::unique_ptr<ProgramProcess> mServer;
};
