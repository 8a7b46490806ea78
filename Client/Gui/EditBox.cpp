/*
 * Collects typed characters into a string and shows the tail that fits its box. Gaining focus
 * registers OnChar with the input manager and losing it unregisters, so characters arrive only in
 * between; a paste goes through OnChar too and meets the same filter. Editing happens at the end
 * of the text only. Update works out the visible part, caret place and label each frame, and
 * Render draws them. SetRect has to run again after a caption change, as it measures the caption.
 */
#include "Client/Gui/EditBox.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"
#include "Platform/Window/Clipboard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace
{
constexpr float kCaretWidth = 2.0f;
constexpr float kCaretHeight = 20.0f;
constexpr float kTextMargin = 16.0f;
constexpr float kLabelLine = 34.0f;
constexpr int kBackspace = 8;
constexpr int kEnter = 13;

// Reads a number the way stream extraction does: blanks skipped, stops at the first character
// that does not fit. Nothing read, out of range or not finite gives 0.
template <class T>
T ParseNumber(const std::string& text)
{
  std::istringstream stream(text);
  T value{};
  stream >> value;
  // "12.5" read as an integer gives 12, while "-" alone or "3000000000" fails and gives 0.
  if (stream.fail())
    return T{};
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value))
      return T{};
  return value;
}
} // namespace

EditBox::EditBox()
    : mMenuClick(&gInput->GetAction("Menu Click"))
    , mDoubleClick(&gInput->GetAction("Double Click"))
    , mMenuSelect(&gInput->GetAction("Menu Select"))
    , mPasteText(&gInput->GetAction("Paste Text"))
    , mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mBoxTexture(LoadGuiTexture("Textures\\Editbox.dds"))
    , mCaretTexture(LoadGuiTexture("Textures\\White.dds"))
{
  mPosition = {100.0f, 100.0f};
  mSize = {900.0f, 900.0f};
  // Reserves the three box quads first, so that SetRect can address them at zero, one and two
  // steps. The caret's quad follows and keeps its own index.
  for (int quad = 0; quad < 3; ++quad)
    mBatch->AppendQuad(0, 0, 0, 0, 0, 0, 0, 0);
  mCaretQuad = mBatch->AddQuad(0, 0, 0, 0, 0.1f);
}

EditBox::~EditBox()
{
  // The listener is bound to this object, so it must not stay registered after the object is gone.
  ListenForCharacters(false);
}

void EditBox::SetRect(GuiVector position, GuiVector size, float minimumCaptionWidth)
{
  mPosition = position;
  mSize = size;
  float caption = mTextObject.mFont ? mTextObject.mFont->MeasureText(mCaption).mWidth : 0.0f;
  mCaptionWidth = std::max(caption, minimumCaptionWidth);
  mBoxWidth = size.mX - mCaptionWidth;
  const float x = position.mX + mCaptionWidth;
  const float y = position.mY;
  const uint32_t step = SpriteBatch::kIndicesPerQuad;
  // The caps overhang the text column: for a box 200 wide the pieces run from x - 6 to x + 10, on
  // to x + 178, and end at x + 194. Their height is fixed, whatever size.mY says.
  mBatch->SetQuad(0, x - 6.0f, y, 16.0f, kBoxHeight, 0.0f, 0.0f, 15.0f / 127.0f, 1.0f);
  mBatch->SetQuad(step, x + 10.0f, y, mBoxWidth - 32.0f, kBoxHeight, 16.0f / 127.0f, 0.0f, 40.0f / 127.0f, 1.0f);
  mBatch->SetQuad(2 * step, x + mBoxWidth - 22.0f, y, 16.0f, kBoxHeight, 111.0f / 127.0f, 0.0f, 1.0f, 1.0f);
}

int EditBox::GetInt() const
{
  return ParseNumber<int>(mText);
}

float EditBox::GetFloat() const
{
  return ParseNumber<float>(mText);
}

bool EditBox::Accepts(int character) const
{
  // A character without a glyph is refused, so with no font nothing can be typed.
  if (mTextObject.mFont == nullptr || mTextObject.mFont->FindGlyph(uint32_t(character)) == nullptr)
    return false;
  bool digit = character >= '0' && character <= '9';
  if (mIntegerOnly && !digit && character != '-')
    return false;
  if (mDecimal && !digit && character != '-' && character != '.')
    return false;
  // In the number modes a minus fits only as the first character; in free text it may stand
  // anywhere unless mNoMinus is set. Repeated points are not refused, so "1.2.3" can be typed and
  // reads as 1.2.
  if (character == '-' && (mNoMinus || ((mIntegerOnly || mDecimal) && !mText.empty())))
    return false;
  return true;
}

void EditBox::OnChar(int character)
{
  if (character == kBackspace)
  {
    if (!mText.empty())
      mText.pop_back();
    // Brings one hidden character back on the left for each one deleted on the right, so a long
    // line scrolls back as it shrinks.
    if (mFirstVisible > 0)
      --mFirstVisible;
    mCaretTimer = 0.0f;
    return;
  }
  if (character == kEnter)
  {
    // When there is no next field the focus wraps round to the first.
    if (gGUIManager != nullptr && !gGUIManager->FocusNext())
      gGUIManager->FocusFirst();
    return;
  }
  if (character < 0 || character > 255 || !Accepts(character))
    return;
  mText += char(character);
  mCaretTimer = 0.0f;
}

void EditBox::ListenForCharacters(bool listen)
{
  // The flag keeps the listener from being pushed twice or removed when it was never pushed.
  if (gInput == nullptr || listen == mListening)
    return;
  auto listener = InputManager::CharListener::Bind<&EditBox::OnChar>(this);
  if (listen)
    gInput->PushCharListener(listener);
  else
    gInput->RemoveCharListener(listener);
  mListening = listen;
}

void EditBox::GainFocus()
{
  ListenForCharacters(true);
}

void EditBox::LoseFocus()
{
  ListenForCharacters(false);
}

bool EditBox::OnKeyAction(InputAction& action, int state)
{
  if (!mHasFocus)
    return false;
  if (&action == mMenuSelect)
  {
    if (state == eInputPress && mActivateCallback.IsSet() == 0)
      mActivateCallback(*this);
    return true;
  }
  if (&action == mPasteText)
  {
    if (state == eInputPress)
    {
      std::string pasted = GetClipboardText();
      // The cut comes before carriage returns are skipped, so those count towards the limit.
      if (pasted.size() > kPasteLimit)
        pasted.resize(kPasteLimit);
      for (char c : pasted)
        if (c != '\r')
          OnChar(static_cast<unsigned char>(c));
    }
    return true;
  }
  return false;
}

bool EditBox::OnMouseAction(GuiVector position, InputAction& action, int state)
{
  if (state != eInputPress)
    return false;
  float caption = mTextObject.mFont ? mTextObject.mFont->MeasureText(mCaption).mWidth : 0.0f;
  bool inside = position.mX > mPosition.mX && position.mX < mPosition.mX + caption + mBoxWidth &&
                position.mY > mPosition.mY && position.mY < mPosition.mY + mTextObject.LineHeight() + 10.0f;
  if (!inside)
    return false;
  // A press of any action inside the field focuses it, but only "Menu Click" can go on to the
  // activation step.
  SetFocus();
  if (mClickCallback.IsSet() == 0)
    mClickCallback(*this);
  if (&action == mMenuClick && mActivateCallback.IsSet() == 0)
    mActivateCallback(*this);
  return true;
}

std::string EditBox::VisibleText() const
{
  // The owner may have shortened mText since the last Update, and substr throws when its start
  // lies past the end.
  size_t first = std::min(mFirstVisible, mText.size());
  if (mPassword)
    return std::string(mText.size() - first, '*');
  return mText.substr(first);
}

void EditBox::Update(double dt)
{
  const char* code = mHasFocus ? "%ff00ffff" : "%ff777777";
  mFirstVisible = std::min(mFirstVisible, mText.size());
  std::string visible = VisibleText();
  const Font* font = mTextObject.mFont;
  float width = font ? font->MeasureText(visible).mWidth : 0.0f;
  // Each step drops one character, so a pasted line never takes more steps than it is long.
  while (font && !visible.empty() && width > mBoxWidth - kTextMargin)
  {
    visible.erase(0, 1);
    ++mFirstVisible;
    width = font->MeasureText(visible).mWidth;
  }
  const float textX = mPosition.mX + mCaptionWidth;
  mBatch->SetQuadRect(mCaretQuad, textX + width, mPosition.mY + 7.0f, kCaretWidth, kCaretHeight);
  const float y = mPosition.mY + (kLabelLine - mTextObject.LineHeight()) / 2.0f;
  mTextObject.Clear();
  mTextObject.AddTextAt(mCaption, {mPosition.mX, y}, TextColour{});
  mTextObject.AddText(code + visible, {textX, y}, textX, TextColour{});
  mCaretTimer += float(dt);
  if (mCaretTimer > 1.0f)
    mCaretTimer -= 1.0f;
  GuiBase::Update(dt);
}

void EditBox::Render()
{
  BindGuiTexture(mBoxTexture);
  for (uint32_t quad = 0; quad < 3; ++quad)
    DrawGuiQuad(*mBatch, quad * SpriteBatch::kIndicesPerQuad);
  // The caret shows for the first half of each second. OnChar resets the timer on typing and
  // deleting, so it stays visible meanwhile.
  if (mHasFocus && mCaretTimer < 0.5f)
  {
    BindGuiTexture(mCaretTexture);
    DrawGuiQuad(*mBatch, mCaretQuad);
  }
  mTextObject.Render();
}
