// The console of the real client on a window of the virtual display: keys as SDL events and the
// open console drawn in the glass.
#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GuiWindowFixture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/Clipboard.h"
#include "Support/PictureCompare.h"
#include "Support/StateWait.h"

#include <chrono>
#include <map>
#include <string>

namespace
{
class ConsoleWindowTest : public GuiWindowFixture
{
protected:
  // Queues one key event and runs frames, so the client has handled it before the test goes on.
  // The event starts zeroed, so fields not set here, such as the modifiers, are empty.
  void KeyEvent(uint32_t type, SDL_Keycode key, SDL_Scancode scancode)
  {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    Push(event);
    Frames();
  }
  void ConsoleKey(uint32_t type) { KeyEvent(type, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE); }
  // A letter as the keyboard gives it: the key, its text, the release.
  void Letter(SDL_Keycode key, SDL_Scancode scancode, const char* text)
  {
    // Pushed without running frames, so that the text is queued right behind its key. The console
    // needs the text, the bindings need the key.
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = key;
    down.key.keysym.scancode = scancode;
    Push(down);
    Text(text);
    KeyEvent(SDL_KEYUP, key, scancode);
  }
  void WithControl(SDL_Keycode key, SDL_Scancode scancode)
  {
    // Control is pressed and released as a key of its own around the other one.
    KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    Key(key, scancode);
    KeyEvent(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  }
  // Counts the presses of the action from now on.
  void Count(const std::string& action)
  {
    // Held and release states are not counted. The map uses the action's own name, which is lower
    // case, so a test must look up "inventory" and not "Inventory"; a name written otherwise would
    // silently read as 0.
    gInput->GetAction(action).Subscribe(InputAction::Subscriber(&mPresses, [](void* presses, InputAction& a, int state) {
      if (state == eInputPress)
        ++(*static_cast<std::map<std::string, int>*>(presses))[a.Name()];
      return true;
    }));
  }
  void Settle()
  {
    // Runs frames until the glass has the same height twice in a row or the time is up. The start
    // value of -1 is no real height, which forces at least one round.
    auto until = std::chrono::steady_clock::now() + kStateWait;
    float last = -1.0f;
    while (gGlass->mHeight != last && std::chrono::steady_clock::now() < until)
    {
      last = gGlass->mHeight;
      Frames();
    }
    Frames();
  }

  std::map<std::string, int> mPresses;
};
} // namespace

TEST_P(ConsoleWindowTest, KeysOpenAndCloseTheConsoleAndTypeIntoIt)
{
  Count("Inventory");
  Count("Toggle GUI");
  // A chord on a letter the game binds to nothing plain: a plain binding added first takes the key
  // whatever modifiers are down ("C" opens the status window).
  gInput->AddBinding("Chord Probe", "VK_CONTROL+K");
  Count("Chord Probe");

  ConsoleKey(SDL_KEYDOWN);
  EXPECT_FALSE(gConsole->IsOpen());
  ConsoleKey(SDL_KEYUP);
  ASSERT_TRUE(gConsole->IsOpen());

  // While the console is open a letter becomes text and does not fire its action. The chord and F1
  // below type nothing and still reach their actions, leaving the input at "i".
  Letter(SDLK_i, SDL_SCANCODE_I, "i");
  EXPECT_EQ(gConsole->InputText(), "i");
  EXPECT_EQ(mPresses["inventory"], 0);
  WithControl(SDLK_k, SDL_SCANCODE_K);
  EXPECT_EQ(mPresses["chord probe"], 1);
  Key(SDLK_F1, SDL_SCANCODE_F1);
  EXPECT_EQ(mPresses["toggle gui"], 1);
  EXPECT_EQ(gConsole->InputText(), "i");

  // A Windows line break is pasted as a single "\n". Unlike a typed return it stays in the text.
  SetClipboardText("a\r\nb");
  WithControl(SDLK_v, SDL_SCANCODE_V);
  EXPECT_EQ(gConsole->InputText(), "ia\nb");
  EXPECT_TRUE(gConsole->IsOpen()) << "a pasted line break never submits";

  ConsoleKey(SDL_KEYDOWN);
  EXPECT_FALSE(gConsole->IsOpen());
  ConsoleKey(SDL_KEYUP);
  EXPECT_FALSE(gConsole->IsOpen());
  // The count was 0 until here, so the 1 comes from this letter alone.
  Letter(SDLK_i, SDL_SCANCODE_I, "i");
  EXPECT_EQ(mPresses["inventory"], 1) << "closed, the letter fires its action again";

  ConsoleKey(SDL_KEYDOWN);
  ConsoleKey(SDL_KEYUP);
  size_t lines = gConsole->History().size();
  // A megabyte is pasted twice into an input of kInputLimit characters. The second paste finds it
  // full and must not repeat the notice.
  SetClipboardText(std::string(1 << 20, 'z'));
  WithControl(SDLK_v, SDL_SCANCODE_V);
  WithControl(SDLK_v, SDL_SCANCODE_V);
  EXPECT_EQ(gConsole->InputText().size(), Console::kInputLimit);
  EXPECT_EQ(gConsole->History().size(), lines + 1) << "what is cut is said once";
  // Escape closes the console as well, and the unsent input is thrown away.
  Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(gConsole->IsOpen());
  EXPECT_EQ(gConsole->InputText(), "");
}

TEST_P(ConsoleWindowTest, TheOpenConsoleShowsItsLinesAndTheInputLine)
{
  // The second line carries a colour code, so the picture also covers coloured text.
  for (const char* line : {"First line of the console", "%ff0000ffA red second line", "The third line"})
    gConsole->AddItem(line);
  ConsoleKey(SDL_KEYDOWN);
  ConsoleKey(SDL_KEYUP);
  // Only the first entry spells out std::tuple. It gives the list its element type, which the bare
  // braces after it take on.
  for (auto [key, scancode, text] : {std::tuple{SDLK_h, SDL_SCANCODE_H, "h"}, {SDLK_e, SDL_SCANCODE_E, "e"},
                                     {SDLK_l, SDL_SCANCODE_L, "l"}, {SDLK_l, SDL_SCANCODE_L, "l"},
                                     {SDLK_o, SDL_SCANCODE_O, "o"}})
    Letter(key, scancode, text);
  ASSERT_EQ(gConsole->InputText(), "hello");
  // The pointer is put at a fixed place and the glass gets time to stop moving, since either would
  // change the picture.
  MoveTo(1900, 10);
  Settle();
  Picture picture;
  ASSERT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
  // The reference picture is chosen by the window's width, here ConsoleOpen1280.png.
  ExpectPictureMatches(picture, "ConsoleOpen" + std::to_string(GetParam().first) + ".png", 24, 0.01);
}

// Another window size needs a reference picture for its width before it can be added here.
INSTANTIATE_TEST_SUITE_P(WindowSize, ConsoleWindowTest, testing::Values(std::make_pair(1280, 1024)), WindowSizeName);
