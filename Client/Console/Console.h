#pragma once
// The client's one text console: the message lines at the bottom of the glass, which fade out
// after their display time, and, opened with the "Console" key, the input line ("Say: ") over a
// scrollable history. Every part of the client writes its player-facing lines here. A typed line
// goes to the game server as chat; a line starting with "@" runs as script code in the module
// "console" (in a game only).
//
// The lines are wrapped with the console font; until that font is known (start-up sets it once
// the fonts script has run) added text is only logged as an error. Drawing needs the renderer's
// vertex-buffer pool: without one the console keeps and ages its lines but draws nothing.
// The history keeps the newest kHistoryLimit lines.
//
// One global instance (gConsole), created by start-up; scripts of the "console" module see it as
// gConsole and gAdmin. Main thread only.

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GuiBase.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <angelscript.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

class Font;
class InputAction;
class InputManager;
class SettingsFile;
class SoundFile;
class TextObject;

struct ConsoleLine
{
  std::string mText;
  float mDisplayTime = 0.0f; // seconds
  float mAge = 0.0f;         // seconds since it was added
  bool mChat = false;        // a line another player typed
};

class Console : public GuiBase
{
public:
  static constexpr float kInitialDisplayTime = 20.0f;
  static constexpr int kInitialVisibleLines = 10;
  // GUI units: the wrap width of a message, the width the input line scrolls at, where the lines
  // start and the bottom they stand on, and the height the lines and the large HUD font share.
  static constexpr float kWrapWidth = 1030.0f;
  static constexpr float kInputWidth = 1095.0f;
  static constexpr float kLeft = 428.0f;
  static constexpr float kBottom = 1009.0f;
  static constexpr float kLayoutHeight = 160.0f;
  static constexpr size_t kHistoryLimit = 10000;
  static constexpr size_t kInputLimit = 1024; // bytes of the input line
  // Seconds a typed script line may run before it is stopped.
  static constexpr double kScriptTimeLimit = 1.0;
  static constexpr AngelScript::asDWORD kConsoleAccess = 2;

  Console();
  ~Console() override;

  // Subscribes to "Console" and looks up the actions the open console handles.
  void BindInput(InputManager& input);
  // Start-up, once the fonts are loaded: the fonts, then "Default Console Display Time".
  void LoadSettings(const SettingsFile& settings, Font* consoleFont, const Font* largeHudFont);
  // The console font (lines are wrapped and drawn with it) and the number of history lines the
  // open console shows, from its line height and the large HUD font's.
  void SetFonts(Font* consoleFont, const Font* largeHudFont);
  // Game start: "Console Click" and "Console Chat Click" of the sound manager, when there is one.
  void LoadSounds();

  // Adds a message shown for displayTime seconds, wrapped to kWrapWidth with its continuation
  // lines indented by two blanks; chat lines play the chat click.
  void AddLongItem(const std::string& text, float displayTime, bool chat);
  // A system line for the default display time.
  void AddItem(const std::string& text);

  // "Console": opens on release, closes on a press while open (its release then opens nothing).
  bool OnConsoleKey(InputAction& action, int state);
  void Open();
  void Close();
  // The character listener while open: backspace, Enter (sends or runs the line) or a character.
  void OnChar(int character);
  // Scrolling, "Exit Menu" and "Paste Text" while open.
  bool OnKeyAction(InputAction& action, int state) override;
  // Echoes the code and runs it in the module "console" under kScriptTimeLimit; an exception or
  // a run stopped for its time adds "A script exception was raised.".
  void ExecuteScript(const std::string& code);

  // Once a frame: ages and drops lines and lays out what the glass draws.
  void Update(double dt) override;
  // Called by the glass inside its pane: the lines while the GUI is visible, the input line while
  // open.
  void Render() override;
  // A closed console's line: opaque for the first two thirds of its time, then fading out.
  static float Opacity(const ConsoleLine& line);
  // What the glass sizes its closed pane from.
  GlassConsoleView View() const;

  // Registers, for the module "console" only (access mask 2), Print, "Console @ gConsole" and
  // "Admin @ gAdmin" with the administrator commands.
  static void RegisterScriptInterface(AngelScript::asIScriptEngine* engine);
  // Sends an administrator command to the game server.
  void SendAdminCommand(PacketData message);

  float DefaultDisplayTime() const { return mDefaultDisplayTime; }
  int VisibleLines() const { return mVisibleLines; }
  int ScrollOffset() const { return mScrollOffset; }
  bool IsOpen() const { return mOpen; }
  const std::string& InputText() const { return mInputText; }
  const Font* ConsoleFont() const { return mFont; }
  // Every line added, oldest first, up to kHistoryLimit.
  const std::deque<std::string>& History() const { return mHistory; }
  // The lines shown now, oldest first.
  const std::deque<ConsoleLine>& DisplayList() const { return mDisplayList; }
  // The glyphs of the message lines and of the input line; null without a vertex-buffer pool.
  TextObject* LineText() const { return mLineText.get(); }
  TextObject* InputLine() const { return mInputLine.get(); }

  // The game-server connection: chat and administrator commands go through it.
  Callback<void(PacketData message)> mSend;

private:
  // Takes the open console's key actions from the GUI tree: the console itself is updated by
  // the main loop and drawn by the glass, so it is not in the tree.
  class KeyReceiver : public GuiBase
  {
  public:
    explicit KeyReceiver(Console& console)
        : mConsole(console)
    {
      mFocusable = false;
    }
    bool OnKeyAction(InputAction& action, int state) override { return mConsole.OnKeyAction(action, state); }
    void Render() override {}
    void Update(double) override {}

  private:
    Console& mConsole;
  };

  void Append(std::string line, float displayTime, bool chat);
  void DropOldestBeyond(size_t count);
  void SubmitInput();
  void Paste();
  void TypeCharacter(char character);
  void LayOutHistory(float top, float lineHeight);
  void LayOutDisplayList(float top, float lineHeight);
  void LayOutInputLine(float top);

  float mDefaultDisplayTime = kInitialDisplayTime;
  int mScrollOffset = 0;
  int mVisibleLines = kInitialVisibleLines;
  SoundFile* mClickSound = nullptr;
  SoundFile* mChatClickSound = nullptr;
  InputManager* mInput = nullptr;
  InputAction* mMenuUp = nullptr;
  InputAction* mMenuDown = nullptr;
  InputAction* mExitMenu = nullptr;
  InputAction* mScrollUp = nullptr;
  InputAction* mScrollDown = nullptr;
  InputAction* mPasteText = nullptr;
  bool mOpen = false;
  bool mIgnoreNextRelease = false;
  bool mInputCutSaid = false;
  std::string mInputText;
  Font* mFont = nullptr;
  std::unique_ptr<TextObject> mLineText;
  std::unique_ptr<TextObject> mInputLine;
  std::deque<std::string> mHistory;
  std::deque<ConsoleLine> mDisplayList;
  KeyReceiver mKeyReceiver{*this};
};

// The one console; null before start-up creates it and after shutdown.
extern Console* gConsole;
