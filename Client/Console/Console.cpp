/*
 * Keeps console text in two stores: a long history that the open console scrolls through, and a
 * short display list whose lines age and expire. AddItem and AddLongItem wrap a text, and Append
 * puts every piece into both stores. Update ages the display list and lays out one store or the
 * other, depending on whether the console is open; Render draws what the last Update laid out.
 * SetFonts has to run before text is added, because wrapping needs the font and the number of
 * visible lines follows from its height.
 */
#include "Client/Console/Console.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/TextObject.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Sound/SoundManager.h"
#include "Client/Text/Font.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

Console* gConsole = nullptr;

namespace
{
constexpr const char* kWhite = "%ffffffff";
constexpr const char* kContinuation = "  ";

// The wrapped piece without the line break it started with.
std::string WithoutLineBreaks(std::string line)
{
  line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
  return line;
}
} // namespace

Console::Console()
{
  mFocusable = false;
}

Console::~Console()
{
  // Close takes back the character listener and the key receiver, which would otherwise still
  // refer to the destroyed console.
  if (mOpen)
    Close();
}

void Console::BindInput(InputManager& input)
{
  mInput = &input;
  input.GetAction("Console").Subscribe(InputAction::Subscriber::Bind<&Console::OnConsoleKey>(this));
  // The pointers are kept because OnKeyAction recognises an action by comparing addresses.
  mMenuUp = &input.GetAction("Menu Up");
  mMenuDown = &input.GetAction("Menu Down");
  mExitMenu = &input.GetAction("Exit Menu");
  mScrollUp = &input.GetAction("Scroll Up");
  mScrollDown = &input.GetAction("Scroll Down");
  mPasteText = &input.GetAction("Paste Text");
}

void Console::LoadSettings(const SettingsFile& settings, Font* consoleFont, const Font* largeHudFont)
{
  SetFonts(consoleFont, largeHudFont);
  mDefaultDisplayTime = settings.GetFloat("Default Console Display Time");
}

void Console::SetFonts(Font* consoleFont, const Font* largeHudFont)
{
  mFont = consoleFont;
  if (mFont == nullptr)
    return;
  // Both text objects are made together, so Update and Render test only mLineText.
  if (gVertexBufferPool != nullptr)
  {
    mLineText = std::make_unique<TextObject>();
    mInputLine = std::make_unique<TextObject>();
    mLineText->mFont = mFont;
    mInputLine->mFont = mFont;
  }
  float line = mFont->LineHeight();
  float hudLine = largeHudFont != nullptr ? largeHudFont->LineHeight() : 0.0f;
  // The height is a divisor below, so zero must not get past this point.
  if (line <= 0.0f)
  {
    LOG_ERROR("The console font has no line height: the console keeps " + std::to_string(mVisibleLines) +
              " visible lines");
    return;
  }
  // One console line and one large HUD line are set aside, and one more row is taken off the
  // result. With a line of 10 and a HUD line of 30, (160 - 10 - 30) / 10 is 12, which leaves 11.
  mVisibleLines = std::max(0, int((kLayoutHeight - line - hudLine) / line) - 1);
}

void Console::LoadSounds()
{
  if (gSound == nullptr)
    return;
  mClickSound = gSound->GetSound("Console Click");
  mChatClickSound = gSound->GetSound("Console Chat Click");
}

void Console::AddLongItem(const std::string& text, float displayTime, bool chat)
{
  SoundFile* sound = chat ? mChatClickSound : mClickSound;
  // The click comes before the font check and outside the loop: it sounds once per message,
  // however many lines that wraps to, and even when the text cannot be shown.
  if (sound != nullptr && gSound != nullptr)
    gSound->PlayOneShotSound2D(sound);
  if (mFont == nullptr)
  {
    LOG_ERROR("Attempted to display console text before font loaded: " + text);
    return;
  }
  LOG_DETAIL("Console: " + text);
  std::vector<std::string> lines;
  mFont->WrapText(text, kWrapWidth, lines, 0.0f);
  for (size_t i = 0; i < lines.size(); ++i)
    Append(i == 0 ? WithoutLineBreaks(lines[i]) : kContinuation + WithoutLineBreaks(lines[i]), displayTime, chat);
}

void Console::Append(std::string line, float displayTime, bool chat)
{
  // The history takes its copy first, since the display list then moves the string away.
  mHistory.push_back(line);
  if (mHistory.size() > kHistoryLimit)
    mHistory.pop_front();
  mDisplayList.push_back(ConsoleLine{std::move(line), displayTime, 0.0f, chat});
  // Only the newest lines show, so a flood between two frames holds no more than a frame does.
  DropOldestBeyond(size_t(mVisibleLines) + 1);
}

void Console::DropOldestBeyond(size_t count)
{
  while (mDisplayList.size() > count)
    mDisplayList.pop_front();
}

void Console::AddItem(const std::string& text)
{
  AddLongItem(text, mDefaultDisplayTime, false);
}

void Console::Update(double dt)
{
  // Lines age while the console is open too, so closing it does not bring old ones back.
  for (ConsoleLine& line : mDisplayList)
    line.mAge += float(dt);
  DropOldestBeyond(size_t(mVisibleLines) + 1);
  auto expired = [](const ConsoleLine& line) { return line.mAge > line.mDisplayTime; };
  // Expired lines go before the layout, because Opacity would turn negative for an age beyond the
  // display time.
  mDisplayList.erase(std::remove_if(mDisplayList.begin(), mDisplayList.end(), expired), mDisplayList.end());
  if (!mLineText)
    return;
  float lineHeight = mFont->LineHeight();
  // There is one row more than the visible lines, and the last row ends at kBottom. Ten visible
  // lines of height 16 give 1009 - 11 * 16 = 833, with the input line at 993.
  float top = kBottom - float(mVisibleLines + 1) * lineHeight;
  mLineText->Clear();
  if (mOpen)
    LayOutHistory(top, lineHeight);
  else
    LayOutDisplayList(top, lineHeight);
  mInputLine->Clear();
  if (mOpen)
    LayOutInputLine(top + float(mVisibleLines) * lineHeight);
}

void Console::LayOutHistory(float top, float lineHeight)
{
  size_t visible = size_t(mVisibleLines);
  size_t end = mHistory.size() - std::min(mHistory.size(), size_t(mScrollOffset));
  size_t first = end > visible ? end - visible : 0;
  float y = top;
  for (size_t i = first; i < end; ++i, y += lineHeight)
    mLineText->AddTextAt(kWhite + mHistory[i], {kLeft, y}, TextColour{});
}

void Console::LayOutDisplayList(float top, float lineHeight)
{
  int count = int(mDisplayList.size());
  // Lines stand on the bottom row, which the closed console uses for messages as well. With 10
  // visible lines and 3 messages the first is 8 rows down, and the last fills row 10.
  float y = top + float(std::max(0, mVisibleLines - count + 1)) * lineHeight;
  for (const ConsoleLine& line : mDisplayList)
  {
    mLineText->AddTextAt(kWhite + line.mText, {kLeft, y}, TextColour{1.0f, 1.0f, 1.0f, Opacity(line)});
    y += lineHeight;
  }
}

// The start of a long input scrolls out of view.
void Console::LayOutInputLine(float top)
{
  std::string_view input = mInputText;
  // The first start from which the rest is narrower than the line; a search, as the width only
  // shrinks as the start moves on.
  size_t low = 0;
  size_t high = input.size();
  while (low < high)
  {
    size_t middle = (low + high) / 2;
    // A rest that is too wide rules out middle itself; one that fits may be the answer, so middle
    // stays in the range. For 20 bytes where starts from 7 on fit, the probes are 10, 5, 8, 7 and
    // 6, and low ends at 7.
    if (mFont->MeasureText(input.substr(middle)).mWidth >= kInputWidth)
      low = middle + 1;
    else
      high = middle;
  }
  mInputLine->AddTextAt(std::string(kWhite) + "Say: " + std::string(input.substr(low)), {kLeft, top}, TextColour{});
}

void Console::Render()
{
  if (!mLineText || gGUIManager == nullptr || !gGUIManager->mVisible)
    return;
  mLineText->Render();
  if (mOpen)
    mInputLine->Render();
}

float Console::Opacity(const ConsoleLine& line)
{
  // With a display time of 20, age 10 gives 1.5, capped to 1; age 15 gives 0.75 and age 20 gives
  // 0.
  return std::min(1.0f, (1.0f - line.mAge / line.mDisplayTime) * 3.0f);
}

GlassConsoleView Console::View() const
{
  return GlassConsoleView{mVisibleLines, mOpen, int(mDisplayList.size())};
}

void Console::SendAdminCommand(PacketData message)
{
  // An IsSet result of 0 means a sender is installed. Without one the command is logged as an
  // error and dropped, not queued.
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
  else
    LOG_ERROR("No game server to send the administrator command to");
}
