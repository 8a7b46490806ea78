#include "Support/ClientHome.h"
#include "Support/ProgramProcess.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace
{
class ClientProcess : public ProgramProcess
{
public:
  explicit ClientProcess(const std::filesystem::path& home)
      : ProgramProcess("Vostrel", home, {}, {"VOSTREL_HEADLESS=1"})
  {
  }
};

// The windows of class "Vostrel" that are mapped on the display.
std::string VisibleGameWindows()
{
  std::string ids;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("xdotool search --onlyvisible --class Vostrel 2>/dev/null", "r"),
                                             ::pclose);
  std::array<char, 256> line{};
  while (pipe && std::fgets(line.data(), line.size(), pipe.get()))
    ids += line.data();
  return ids;
}
} // namespace

TEST(ClientProgramTest, StartsWithItsWindowAndEndsCleanlyOnTerminate)
{
  ClientHome home;
  ClientProcess client(home.Path());
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLog("Vostrel Client version 0.68\n")) << client.Errors();
  std::string log = client.Log();
  EXPECT_NE(log.find("Program start: "), std::string::npos);
  EXPECT_NE(log.find("OS: "), std::string::npos);
  EXPECT_NE(log.find("Locale: "), std::string::npos);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (VisibleGameWindows().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(VisibleGameWindows().empty());
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0) << client.Log();
  EXPECT_NE(client.Log().find("Program end: "), std::string::npos);
  EXPECT_EQ(client.Log().find("Error: "), std::string::npos) << client.Log();
}

TEST(ClientProgramTest, MissingSettingsEndStartupWithTheErrorBox)
{
  ClientHome home;
  std::filesystem::remove(home.Path() / "Vostrel.cfg");
  ClientProcess client(home.Path());
  ASSERT_EQ(client.WaitForExit(), 1);
  std::string errors = client.Errors();
  EXPECT_NE(errors.find("Error: Program initialization error:\nCould not open: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("Could not open Vostrel.cfg\nSee Vostrel.log for more details\n"), std::string::npos) << errors;
  EXPECT_NE(client.Log().find("Program end: "), std::string::npos);
}

TEST(ClientProgramTest, ALogThatCannotBeWrittenEndsStartupBeforeAnythingElse)
{
  ClientHome home;
  std::filesystem::create_directory(home.Path() / "Vostrel.log");
  ClientProcess client(home.Path());
  ASSERT_EQ(client.WaitForExit(), 1);
  EXPECT_EQ(client.Errors(), "Error: Could not open Vostrel.log for writing. \n"
                             "Error: Program initialization error:\nSee Vostrel.log for more details\n");
}
