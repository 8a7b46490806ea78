#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Server/Save/SaveState.h"
#include "Support/TempFolder.h"
#include "Support/ZeroStream.h"

#include <chrono>
#include <fstream>
#include <string>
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
  // The most memory the running process has held (VmHWM), in kilobytes; 0 when unknown.
  static long PeakMemoryKilobytes(pid_t process)
  {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0)
        return std::stol(line.substr(6));
    return 0;
  }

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
  // Ready, not only saved: a quit during start-up ends it without a final save.
  ASSERT_TRUE(server.WaitForLog("Server ready on port"));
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

// A server killed after its finished save was renamed to "Default Map.new", before that took the
// place of "Default Map.dat": the next start loads the newest world and puts it in place.
TEST_F(ServerSaveProgramTest, AFinishedSaveLeftAsNewIsLoadedAndPutInPlace)
{
  {
    ServerProcess server(mFolder.Path());
    ASSERT_TRUE(server.WaitForLog("World saved"));
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(), 0);
  }
  const std::string newest = mFolder.Read("data/private/Default Map.dat");
  const std::string before = mFolder.Read("data/private/Default Map.old");
  fs::remove(mFolder.Path() / "data/private/Default Map.old");
  mFolder.Write("data/private/Default Map.dat", before);
  mFolder.Write("data/private/Default Map.new", newest);

  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("World loaded from data\\private\\Default Map.new, which is now data\\private\\Default Map.dat"))
      << server.Log();
  EXPECT_FALSE(fs::exists(mFolder.Path() / "data/private/Default Map.new"));
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_EQ(mFolder.Read("data/private/Default Map.old"), newest) << "the copy that loaded is the previous save";
  EXPECT_EQ(Count(server.Log(), "Generation Scripts Complete"), 1u) << "the first run's only";
}

// A save of 2 MB that inflates to 2 GiB of zeros: refused with the limit a world of the map
// can hold, without the memory to hold it (the server holds less than 100 MB more than with the
// good save alone), and the previous save loads.
TEST_F(ServerSaveProgramTest, ASaveInflatingFarBeyondTheMapIsRefusedAndThePreviousOneLoads)
{
  long loadingTheGoodSave = 0;
  for (const char* awaited : {"World saved", "World loaded from data\\private\\Default Map.dat"})
  {
    ServerProcess server(mFolder.Path());
    ASSERT_TRUE(server.WaitForLog(awaited)) << server.Log();
    loadingTheGoodSave = PeakMemoryKilobytes(server.Pid());
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(), 0);
  }
  mFolder.Write("data/private/Default Map.old", mFolder.Read("data/private/Default Map.dat"));
  mFolder.Write("data/private/Default Map.dat", ZeroStream(uint64_t(2) << 30));

  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("World loaded from data\\private\\Default Map.old")) << server.Log();
  const int32_t testMap[3] = {64, 64, 1024};
  const uint64_t limit = SaveState::ImageLimitFor(testMap);
  EXPECT_NE(server.Log().find("data\\private\\Default Map.dat inflates to more than " + std::to_string(limit) +
                              " bytes, the most a save of a 64 x 64 x 1024-unit map (Map Settings.cfg) can hold; it is refused"),
            std::string::npos)
      << server.Log();
  long peak = PeakMemoryKilobytes(server.Pid());
  EXPECT_GT(loadingTheGoodSave, 0);
  EXPECT_LT(peak, loadingTheGoodSave + 100 * 1024) << "kilobytes at the peak";
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
}
