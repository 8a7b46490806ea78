#pragma once
// One character of a bitmap font: where it lies on the font's page (pixels and texture
// coordinates), where it is drawn from the pen and how far it moves the pen, and the kerning
// pairs that start with it.

#include <cstdint>
#include <vector>

struct KerningPair
{
  uint32_t mFirst = 0;
  uint32_t mSecond = 0;
  int16_t mAmount = 0; // pixels
};

struct Glyph
{
  uint32_t mId = 0;
  uint16_t mX = 0; // pixels on the page
  uint16_t mY = 0;
  float mTextureX = 0.0f; // mX / texture width
  float mTextureY = 0.0f;
  uint16_t mWidth = 0; // pixels
  uint16_t mHeight = 0;
  float mTextureWidth = 0.0f; // mWidth / texture width
  float mTextureHeight = 0.0f;
  int16_t mXOffset = 0; // pixels from the pen to the glyph's top left
  int16_t mYOffset = 0;
  float mOffsetX = 0.0f;
  float mOffsetY = 0.0f;
  int16_t mXAdvance = 0; // pixels
  float mAdvance = 0.0f;
  uint8_t mPage = 0;
  uint8_t mChannel = 0;
  bool mPresent = false;
  std::vector<KerningPair> mKerning;
};
