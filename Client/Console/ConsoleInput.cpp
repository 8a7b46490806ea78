// The open console: keys, the input line, chat and typed script lines.
#include "Client/Console/Console.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/State/ClientState.h"
#include "Platform/Window/Clipboard.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Script/ScriptManager.h"

using namespace AngelScript;

namespace
{
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr char kCarriageReturn = '\r';
constexpr char kScriptMark = '@';

bool IsScrollState(int state)
{
  return state == eInputPress || state == eInputRepeat;
}
} // namespace

bool Console::OnConsoleKey(InputAction&, int state)
{
  if (state == eInputRelease)
  {
    // The release belonging to a closing press arrives with the console already closed; without
    // the flag it would open the console again.
    if (mIgnoreNextRelease)
      mIgnoreNextRelease = false;
    else if (!mOpen)
      Open();
  }
  else if (state == eInputPress && mOpen)
  {
    Close();
    mIgnoreNextRelease = true;
  }
  return true;
}

// Makes two registrations that Close has to undo: the listener feeds typed characters to OnChar,
// and the key receiver passes menu and scroll actions to OnKeyAction. A missing manager skips only
// its own part.
void Console::Open()
{
  mOpen = true;
  if (mInput != nullptr)
    mInput->PushCharListener(InputManager::CharListener::Bind<&Console::OnChar>(this));
  if (gGUIManager != nullptr)
    gGUIManager->AddChild(&mKeyReceiver);
}

// Leaves the typed text alone, so closing with the console key keeps a half-written line for the
// next opening; Enter and "Exit Menu" empty it themselves.
void Console::Close()
{
  // The listener is identified by what it is bound to, so this must name the same method and
  // object as in Open.
  if (mInput != nullptr)
    mInput->RemoveCharListener(InputManager::CharListener::Bind<&Console::OnChar>(this));
  // The receiver has no parent if there was no GUI manager when the console opened.
  if (mKeyReceiver.Parent() != nullptr)
    mKeyReceiver.Parent()->RemoveChild(&mKeyReceiver);
  mOpen = false;
  mScrollOffset = 0;
}

void Console::OnChar(int character)
{
  if (character == kBackspace)
  {
    if (!mInputText.empty())
      mInputText.pop_back();
  }
  else if (character == kEnter)
    SubmitInput();
  else
    TypeCharacter(char(character));
}

void Console::TypeCharacter(char character)
{
  if (mInputText.size() < kInputLimit)
  {
    mInputText.push_back(character);
    return;
  }
  // The notice appears once per line; the flag is reset when the line is submitted or abandoned.
  if (!mInputCutSaid)
    AddItem("The input line holds " + std::to_string(kInputLimit) + " characters; the rest was cut.");
  mInputCutSaid = true;
}

void Console::SubmitInput()
{
  Close();
  std::string text;
  // The swap takes the text and empties the input line in one step, so every path below starts the
  // next line fresh.
  text.swap(mInputText);
  mInputCutSaid = false;
  // Outside a game the line is only echoed, so a leading script mark runs nothing there.
  if (gGameState != eInGame)
  {
    AddItem(text);
    return;
  }
  if (text.empty())
    return;
  if (text.front() == kScriptMark)
  {
    ExecuteScript(text.substr(1));
    return;
  }
  if (mSend.IsSet() == 0)
    mSend(Encode(ChatPacket{text}));
  else
    LOG_ERROR("No game server to send the chat line to");
  // The line comes back from the server; room is made for it.
  DropOldestBeyond(size_t(mVisibleLines));
}

// Returns true for the console's own actions in every state, including a release that does
// nothing, and false for the rest.
bool Console::OnKeyAction(InputAction& action, int state)
{
  InputAction* which = &action;
  if (which == mMenuUp || which == mScrollUp)
  {
    // Scrolling stops when the oldest line reaches the top: 50 lines with 10 visible allow offsets
    // up to 40. The first test guards the second, whose unsigned subtraction would wrap for a
    // short history.
    bool scrollable = mHistory.size() > size_t(mVisibleLines) &&
                      size_t(mScrollOffset) < mHistory.size() - size_t(mVisibleLines);
    if (IsScrollState(state) && scrollable)
      ++mScrollOffset;
    return true;
  }
  if (which == mMenuDown || which == mScrollDown)
  {
    if (IsScrollState(state) && mScrollOffset > 0)
      --mScrollOffset;
    return true;
  }
  if (which == mExitMenu)
  {
    if (state == eInputPress)
    {
      mInputText.clear();
      mInputCutSaid = false;
      Close();
    }
    return true;
  }
  if (which == mPasteText)
  {
    if (state == eInputPress)
      Paste();
    return true;
  }
  return false;
}

// Carriage returns are dropped, so a pasted line break never submits the line.
void Console::Paste()
{
  for (char character : GetClipboardText())
  {
    if (character == kCarriageReturn)
      continue;
    if (mInputText.size() >= kInputLimit)
    {
      // On a full line this call stores nothing and only raises the cut notice; the rest of the
      // clipboard is skipped.
      TypeCharacter(character);
      return;
    }
    // The cast keeps bytes above 127 positive: 200 arrives as 200 rather than -56, and OnChar
    // narrows it back to the same byte.
    OnChar(static_cast<unsigned char>(character));
  }
}

void Console::ExecuteScript(const std::string& code)
{
  // The echo comes first, so the line appears even when there is no module to run it.
  AddItem(code);
  asIScriptModule* module =
    gScript != nullptr ? gScript->Engine()->GetModule("console", asGM_ONLY_IF_EXISTS) : nullptr;
  if (module == nullptr)
  {
    LOG_ERROR("The console has no script module: the line was not run");
    return;
  }
  // No return may come between this call and the one that clears the flag at the end.
  gScript->SetConsoleExecuting(true);
  asIScriptFunction* function = nullptr;
  // The code gets a line of its own and a closing semicolon, so "Print(1)" works without one.
  std::string body = "void ExecuteString() {\n" + code + ";\n;}";
  int result = module->CompileFunction("ExecuteString", body.c_str(), -1, 0, &function);
  if (result >= 0)
  {
    asIScriptContext* context = gScript->Context();
    if (context->Prepare(function) >= 0)
    {
      gScript->Execute(kScriptTimeLimit);
      // The state has to be read before Unprepare, which resets it.
      int state = context->GetState();
      if (state == asEXECUTION_EXCEPTION || state == asEXECUTION_ABORTED)
        AddItem("A script exception was raised.");
      context->Unprepare();
    }
    function->Release();
  }
  gScript->SetConsoleExecuting(false);
}
