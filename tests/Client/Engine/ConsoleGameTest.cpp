// The console of a real client typed into with SDL key events, in a single-player game whose real
// Server names the player ("Player", as single-player games call it) among its administrators.
#include "Support/SinglePlayerHarness.h"

#include "Client/Console/Console.h"
#include "Platform/Window/NativeWindowInternals.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// Queues one event for the client's own window. A failed assertion leaves only this helper, so the
// calling test goes on.
void Push(SDL_Event event)
{
  // Key and text events hold the window ID at the same offset, so writing it through the key
  // member serves both.
  event.key.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushKey(SDL_Keycode key, SDL_Scancode scancode)
{
  for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP})
  {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    Push(event);
  }
}

// Opens the console with its key, types the line and sends it with Enter.
void TypeLine(const std::string& line)
{
  PushKey(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The event's buffer holds 31 bytes and a terminator, and a longer line would be cut silently;
  // the longest one typed here has 26.
  SDL_strlcpy(text.text.text, line.c_str(), sizeof(text.text.text));
  Push(text);
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
}

std::string History()
{
  std::string all;
  for (const std::string& line : gConsole->History())
    all += line + "\n";
  return all;
}

// The predicate keeps its own copy of the text and matches whole lines only, reading the history
// afresh on each call.
std::function<bool()> Shows(const std::string& text)
{
  return [text] {
    const auto& lines = gConsole->History();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
}

std::function<bool()> ShowsLineStarting(const std::string& start)
{
  return [start] {
    const auto& lines = gConsole->History();
    // Searching backwards from position 0 can match only at the start of the line.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
  };
}
} // namespace

TEST(ConsoleGameTest, ChatServerCommandsAndAdministratorLinesReachTheRealServer)
{
  SinglePlayerHarness game(SinglePlayerHarness::Settings{{"Server Admins", "someone,Player"}});
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");

  TypeLine("hello");
  EXPECT_TRUE(game.RunUntil(Shows("Player: %ff00ffffhello"))) << History();
  const auto& sent = game.SentMessages();
  // The message is the byte 2, the text and a closing zero; the backquote that opened the console
  // is not in it.
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<uint8_t>{2, 'h', 'e', 'l', 'l', 'o', 0}), sent.end());
  EXPECT_FALSE(gConsole->IsOpen());

  TypeLine("!pos");
  EXPECT_TRUE(game.RunUntil(ShowsLineStarting("X: "))) << History();

  TypeLine("@gAdmin.Slay(\"Nobody\",\"x\")");
  EXPECT_TRUE(game.RunUntil(Shows("Username not found: Nobody"))) << History();
  // Checked at once, without running more frames: the echo, without its leading @, must be there
  // by the time the reply is.
  EXPECT_TRUE(Shows("gAdmin.Slay(\"Nobody\",\"x\")")()) << "the script line is echoed";
}
