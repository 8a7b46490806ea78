#pragma once
// Renders one TrueType face at one pixel size into a bitmap font: characters 32 to 255 (Latin-1
// codes, which are their Unicode code points) that the face has, packed row by row onto one page
// of white glyphs whose alpha is the coverage (premultiplied), the face's kerning pairs between
// them, written as <family><size>pt.fnt (BMFont binary, version 3) and <family><size>pt.dds.
// The same face and FreeType version always give the same bytes.

#include <string>

class FontBaker
{
public:
  // 0, or -1 after a message on stderr.
  static int Bake(const std::string& faceFile, const std::string& family, int pixels, const std::string& folder);
};
