#pragma once
// A text element: glyph quads laid out into its own batch with one font (the interface font at
// construction; owners may change it) and drawn from that font's page. Text is appended; owners
// clear the batch before laying out new text. Without a font it draws nothing and says so once
// in the log. Not focusable. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Text/TextLayout.h"

#include <memory>
#include <string_view>

class Font;
class SpriteBatch;

class TextObject : public GuiBase
{
public:
  TextObject();
  ~TextObject() override;

  // Appends the text with the pen at position and new lines starting at lineStartX.
  void AddText(std::string_view text, GuiVector position, float lineStartX, const TextColour& colour);
  void AddTextAt(std::string_view text, GuiVector position, const TextColour& colour);
  // Replaces everything with the text at the element's position, white.
  void SetText(std::string_view text);
  void Clear();
  void Render() override;

  SpriteBatch& Batch() { return *mBatch; }
  // The font's line pitch in GUI units, 0 without a font.
  float LineHeight() const;

  Font* mFont = nullptr;

private:
  // True when there is a font; logs its absence once.
  bool HasFont();

  std::unique_ptr<SpriteBatch> mBatch;
  bool mNoFontLogged = false;
};
