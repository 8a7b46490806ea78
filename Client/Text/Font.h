#pragma once
// One pixel size of one bitmap font family: the header fields of its file, the glyph table
// indexed by character code and the page texture the glyphs are cut from. Text is a byte string;
// each byte is a character code. Measuring, cutting and wrapping work in GUI units: glyph pixels
// times the GUI scale, so a font keeps its pixel size on every window. Owned by its FontSet.
// Main thread.

#include "Client/Text/Glyph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Texture;

struct TextExtent
{
  float mWidth = 0.0f;
  float mHeight = 0.0f;
};

class Font
{
public:
  static constexpr size_t kInitialGlyphCount = 256;

  Font();
  ~Font();

  // The glyph of a character code when the font has one, else null.
  const Glyph* FindGlyph(uint32_t code) const;
  // Widest line and height of all lines; a colour code counts as one "%" glyph here, though it
  // draws nothing.
  TextExtent MeasureText(std::string_view text) const;
  // Cuts the text before the first character that takes its line past maximum; a cut never
  // splits a colour code or "%%".
  void TruncateToWidth(std::string& text, float maximum) const;
  // Appends the text broken into lines no wider than maximum (at blanks where it can), the first
  // line starting at startWidth. A line after the first carries the colour code in force where
  // it starts.
  void WrapText(std::string_view text, float maximum, std::vector<std::string>& lines, float startWidth) const;
  // The kerning from the character at index to the one drawn after it, in GUI units.
  float GetKerning(std::string_view text, size_t index) const;
  // Line pitch in GUI units.
  float LineHeight() const;

  int16_t mFontSize = 0;
  uint8_t mBitField = 0;
  uint8_t mCharacterSet = 0;
  uint16_t mStretch = 0;
  uint8_t mSupersampling = 0;
  uint8_t mMargins[4] = {0, 0, 0, 0}; // up, right, down, left
  uint8_t mSpacingX = 0;
  uint8_t mSpacingY = 0;
  uint8_t mOutline = 0; // non-zero: text is drawn in two passes, black outline first
  std::string mFaceName;
  uint16_t mLineHeight = 0; // pixels
  uint16_t mBase = 0;
  uint16_t mTextureWidth = 0;
  uint16_t mTextureHeight = 0;
  uint16_t mPageCount = 0;
  uint8_t mCommonBits = 0;
  uint8_t mAlphaChannel = 0;
  uint8_t mRedChannel = 0;
  uint8_t mGreenChannel = 0;
  uint8_t mBlueChannel = 0;
  std::vector<std::string> mPageNames; // file names without their extension
  std::vector<Glyph> mGlyphs;
  // Page 0, null when the file named none or it could not be loaded.
  std::unique_ptr<Texture> mPage;

private:
  // Adds the width of the character at index (its kerning and advance) to width and steps
  // index over the rest of a markup it starts. False when the font has no glyph for it.
  bool MeasureCharacter(std::string_view text, size_t& index, float& width) const;
};
