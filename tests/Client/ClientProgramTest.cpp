/*
 * Runs the client program as a process of its own and judges it from outside: by its exit code,
 * log, error output and window. Each test prepares a ClientHome with its settings and files, then
 * starts a ClientProcess on that path, so changes must be in place before the process is built.
 * Clients that are sent SIGTERM must exit with 0, whether loading or running; those whose start-up
 * fails end by themselves with 1.
 */
#include "Support/ClientHome.h"
#include "Support/ClientProcess.h"
#include "Support/NullSoundOutput.h"
#include "Support/ToneFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

TEST(ClientProgramTest, StartsWithItsWindowAndEndsCleanlyOnTerminate)
{
  ClientHome home;
  ClientProcess client(home.Path());
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLog("Vostrel Client version 0.68\n")) << client.Errors();
  // This copy is taken as soon as the version line is there, so the start, OS and locale lines
  // must be written by then.
  std::string log = client.Log();
  EXPECT_NE(log.find("Program start: "), std::string::npos);
  EXPECT_NE(log.find("OS: "), std::string::npos);
  EXPECT_NE(log.find("Locale: "), std::string::npos);
  EXPECT_NE(client.WaitForWindow(), 0u) << client.WindowsSeen();
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0) << client.Log();
  // The log is read afresh, since the copy above was taken before the program ended.
  EXPECT_NE(client.Log().find("Program end: "), std::string::npos);
  EXPECT_EQ(client.Log().find("Error: "), std::string::npos) << client.Log();
  EXPECT_EQ(client.Log().find("lighter settings"), std::string::npos) << "the tests' settings keep full quality";
}

TEST(ClientProgramTest, OnTheSoftwareRendererStartsLighterWithoutChangingTheSettingsFile)
{
  // The grass range starts above 0 so that its lowering to 0 shows in the log line checked below.
  ClientHome home({{"Full Quality On Software Renderer", "False"}, {"Viewing Range Grass", "60"}});
  // Kept to compare after the exit: the lighter values hold for the run only and must not be
  // saved.
  const std::string settings = home.Read("Vostrel.cfg");
  ClientProcess client(home.Path());
  ASSERT_TRUE(client.Started());
  // These are the last words of the line, so the copy taken next holds all of it.
  ASSERT_TRUE(client.WaitForLog("to keep full quality\n")) << client.Log();
  const std::string log = client.Log();
  EXPECT_NE(log.find("Software renderer llvmpipe"), std::string::npos) << log;
  EXPECT_NE(log.find(": lighter settings Viewing Range 256 (was 512), Viewing Range Flora 128 (was 192), Viewing "
                     "Range Grass 0 (was 60), Shadow Resolution 512 (was 1024), Shadow Update Frequency 2 (was 1), "
                     "Cloud Resolution 4 (was 2), the sun's shadow filtered with one tap; set Full Quality On "
                     "Software Renderer=True to keep full quality\n"),
            std::string::npos)
    << log;
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0) << client.Log();
  EXPECT_EQ(home.Read("Vostrel.cfg"), settings);
}

// A quit signal while start-up still loads ends the program as one in the main loop does.
TEST(ClientProgramTest, TerminateWhileStartingUpEndsWithExitCodeZero)
{
  ClientHome home;
  ClientProcess client(home.Path());
  // SIGTERM kills a process that has not yet set a handler, so the signal waits for a sign that
  // start-up is under way.
  ASSERT_TRUE(client.WaitForLog("Program start: ")) << client.Errors();
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0) << client.Log();
}

TEST(ClientProgramTest, MissingSettingsEndStartupWithTheErrorBox)
{
  ClientHome home;
  // The home comes with a settings file; it has to go before the client starts.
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
  // A directory of the log's name cannot be opened for writing, whatever rights the user running
  // the tests has.
  std::filesystem::create_directory(home.Path() / "Vostrel.log");
  ClientProcess client(home.Path());
  ASSERT_EQ(client.WaitForExit(), 1);
  // The whole error output is compared, so one more message from a later start-up step would fail
  // the test.
  EXPECT_EQ(client.Errors(), "Error: Could not open Vostrel.log for writing. \n"
                             "Error: Program initialization error:\nSee Vostrel.log for more details\n");
}

TEST(ClientProgramTest, ABoundOutgoingPortEndsStartupWithTheErrorBox)
{
  int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system pick a free port; getsockname below tells which one it chose.
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ClientHome home({{"Client Outgoing Port", std::to_string(ntohs(address.sin_port))}});
  ClientProcess client(home.Path());
  // The socket stays open until the client has exited, as closing it earlier would free the port.
  EXPECT_EQ(client.WaitForExit(), 1);
  ::close(socket);
  EXPECT_EQ(client.Errors(), "Error: Program initialization error:\n"
                             "An error occurred while initializing RakNet: port was already bound\n"
                             "See Vostrel.log for more details\n");
  EXPECT_NE(client.Log().find("Program end: "), std::string::npos);
}

TEST(ClientProgramTest, WithoutASoundDeviceStartsSilentlyAndStillPlaysItsIntro)
{
  ClientHome home({{"Intro Music", "Sounds\\intro.flac"}, {"Music Volume", "1"}});
  ASSERT_TRUE(WriteTone(home.File("data/startup/sounds/intro.flac"), Tone().Seconds(0.2).Flac().Title("Intro")));
  // The clients of the other tests inherit the null output; this one gets an output that cannot open.
  ::setenv("ALSOFT_DRIVERS", "no-such-output", 1);
  ClientProcess client(home.Path());
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  // The title comes from the tone file's tag, so the line shows that the file was opened and read
  // although nothing can be heard.
  ASSERT_TRUE(client.WaitForLog("Console: Now playing: Intro\n")) << client.Log() << client.Errors();
  EXPECT_NE(client.Log().find("Sound: no sound output (no output device could be opened): sound is silent"),
            std::string::npos)
    << client.Log();
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0) << client.Log();
  // A missing sound device is reported, but not as an error.
  EXPECT_EQ(client.Log().find("Error: "), std::string::npos) << client.Log();
}
