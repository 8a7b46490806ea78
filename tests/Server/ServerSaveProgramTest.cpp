#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Support/TempFolder.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
class ServerSaveProgramTest : public testing::Test
{
protected:
  // Saves within the first frames (a loaded world keeps the rules it was saved with).
  void SetUp() override
  {
    mFolder.Write("Server.cfg", "Server Name=Test Server\nPort=0\nFrame Time=10\nAutosave Enabled=1\nAutosave Frequency=0.0005\n");
    ServerTestWorld::Write(mFolder.Path());
  }

  size_t Count(const std::string& text, const std::string& part) const
  {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  fs::path Save() const { return mFolder.Path() / "data/private/Default Map.dat"; }

  TempFolder mFolder;
};
} // namespace

TEST_F(ServerSaveProgramTest, NewWorldIsSavedAtOnceAndLoadedOnTheNextStart)
{
  {
    ServerProcess server(mFolder.Path());
    ASSERT_TRUE(server.WaitForLog("World saved"));
    EXPECT_NE(server.Log().find("Could not open data\\private\\Default Map.dat"), std::string::npos);
    EXPECT_TRUE(fs::exists(Save()));
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(), 0);
  }
  // The log is appended to: the second run's autosave line comes after the first run's lines.
  const size_t firstRun = ServerProcess::ReadFile(mFolder.Path() / "Server.log").size();
  ServerProcess server(mFolder.Path());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (server.Log().find("World autosave started", firstRun) == std::string::npos && server.Running() &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(server.Log().find("World autosave started", firstRun), std::string::npos) << server.Log();
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  std::string log = server.Log();
  EXPECT_EQ(Count(log, "World loaded from data\\private\\Default Map.dat"), 1u) << log;
  EXPECT_EQ(Count(log, "Generation Scripts Complete"), 1u) << log;
  EXPECT_GE(Count(log, "World saved"), 3u) << log; // new world, two quits
  EXPECT_TRUE(fs::exists(mFolder.Path() / "data/private/Default Map.old"));
}

TEST_F(ServerSaveProgramTest, FailedFinalSaveEndsWithAnError)
{
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("World saved"));
  fs::create_directories(mFolder.Path() / "data/private/Default Map.new");
  server.Signal(SIGINT);
  std::optional<int> code = server.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_NE(server.Log().find("Could not open or write data\\private\\Default Map.new, Aborting save"), std::string::npos);
}

TEST_F(ServerSaveProgramTest, DamagedSaveIsKeptAsideAndANewWorldStarts)
{
  mFolder.Write("data/private/Default Map.dat", "this is not a world");
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("World saved"));
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  std::string log = server.Log();
  EXPECT_NE(log.find("data\\private\\Default Map.dat is damaged and can not be opened"), std::string::npos) << log;
  size_t kept = 0;
  for (const auto& entry : fs::directory_iterator(mFolder.Path() / "data/private"))
    if (entry.path().filename().string().find("Default Map.dat.refused-") == 0)
      kept += mFolder.Read("data/private/" + entry.path().filename().string()) == "this is not a world";
  EXPECT_EQ(kept, 1u);
}

// A damaged current save beside a good previous one: the server goes on with the previous world
// and keeps that copy through its saves.
TEST_F(ServerSaveProgramTest, DamagedSaveFallsBackToThePreviousOneWhichIsKept)
{
  {
    ServerProcess server(mFolder.Path());
    ASSERT_TRUE(server.WaitForLog("World saved"));
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(), 0);
  }
  const fs::path previous = mFolder.Path() / "data/private/Default Map.old";
  const std::string good = mFolder.Read("data/private/Default Map.dat");
  mFolder.Write("data/private/Default Map.old", good);
  mFolder.Write("data/private/Default Map.dat", good.substr(0, good.size() / 2));

  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("World loaded from data\\private\\Default Map.old"));
  // Autosaves every few frames, then the final save.
  const size_t savedBefore = Count(server.Log(), "World saved");
  ASSERT_TRUE(server.WaitForLog("World autosave started"));
  auto until = std::chrono::steady_clock::now() + ServerProcess::kDefaultWait;
  while (server.Running() && Count(server.Log(), "World saved") < savedBefore + 2 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  std::string log = server.Log();
  EXPECT_EQ(Count(log, "Generation Scripts Complete"), 1u) << log; // the first run's only
  EXPECT_GE(Count(log, "World saved"), savedBefore + 3) << log;
  EXPECT_EQ(ServerProcess::ReadFile(previous), good);
  EXPECT_NE(mFolder.Read("data/private/Default Map.dat"), good.substr(0, good.size() / 2));
}
