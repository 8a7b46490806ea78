#pragma once
// The fixture of the game tests that drive a game window: the game client's main loop in a
// multiplayer game of the real Server, logged in through the real announce service, with a mod of
// the test's own on the server (which the client downloads).

#include "Support/AnnouncedServer.h"
#include "Support/GlassWindows.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

class WindowGameTest : public testing::Test
{
protected:
  // Writes the mod (unless its name is empty), starts the service and the server on that content,
  // and joins the listed server as a new account of that name.
  void StartAndJoin(const std::string& user, const std::string& modName = {}, const std::string& modScript = {},
                    const std::string& content = ServerTestWorld::kContent)
  {
    if (!modName.empty())
      ServerTestWorld::WriteMod(mGame.ServerHome(), modName, modScript);
    ASSERT_TRUE(mGame.Start({}, content));
    ASSERT_EQ(mHarness.Initialize(), 0);
    mHarness.UseAnnounceService(mGame.Service().Port(), mGame.Service().KeyText());
    ASSERT_TRUE(mHarness.LogInToService(user, "secret", true) && mHarness.JoinListedServer(0)) << ClientLog();
  }

  bool RunUntil(const std::function<bool()>& done) { return mHarness.RunUntil(done, kStateWait); }

  std::string ClientLog() const
  {
    std::ifstream in(mHarness.Home().File("Vostrel.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  template <class Window>
  static Window* ShownInGlass()
  {
    return ::ShownInGlass<Window>();
  }

  AnnouncedServer mGame;
  SinglePlayerHarness mHarness;
};
