/*
 * Turns strings into glyph quads in mBatch and draws them with the texture page of mFont. The
 * AddText calls append, so quads pile up until Clear or SetText empties the batch. Layout and
 * drawing both ask HasFont first, which keeps a null font from being dereferenced.
 */
#include "Client/Gui/TextObject.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontManager.h"
#include "Shared/Foundation/ErrorLog.h"

TextObject::TextObject()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
{
  if (gFonts != nullptr)
    mFont = gFonts->mGUIFont;
  mFocusable = false;
}

TextObject::~TextObject() = default;

bool TextObject::HasFont()
{
  if (mFont != nullptr)
    return true;
  if (!mNoFontLogged)
    LOG_ERROR("A text has no font: the fonts script set no interface font");
  mNoFontLogged = true;
  return false;
}

void TextObject::AddText(std::string_view text, GuiVector position, float lineStartX, const TextColour& colour)
{
  // The quads are laid out with the font set now, while Render binds the page of the font set
  // then, so change mFont only with an empty batch.
  if (HasFont())
    TextLayout::AddText(*mBatch, *mFont, text, position.mX, position.mY, lineStartX, colour);
}

void TextObject::AddTextAt(std::string_view text, GuiVector position, const TextColour& colour)
{
  AddText(text, position, position.mX, colour);
}

void TextObject::SetText(std::string_view text)
{
  mBatch->Clear();
  AddText(text, mPosition, mPosition.mX, TextColour{});
}

void TextObject::Clear()
{
  mBatch->Clear();
}

float TextObject::LineHeight() const
{
  return mFont != nullptr ? mFont->LineHeight() : 0.0f;
}

void TextObject::Render()
{
  if (!HasFont() || mBatch->QuadCount() == 0)
    return;
  BindGuiTexture(mFont->mPage.get());
  DrawGuiBatch(*mBatch);
}
