#pragma once
// Reads a bitmap font file (BMFont binary, version 3) held whole in memory into a Font: the
// information, common, pages, characters and kerning blocks; blocks of other types are skipped by
// their size. A file that is not of this format yields no font and no message; a damaged one
// (a block past the end or at odds with its size, a texture or line height of 0) yields no font
// and one log line naming the file. Glyph ids of 65536 and above are dropped with a log line.
// Any thread; the page texture is the caller's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Font;

class FontFileReader
{
public:
  // Glyph ids from here on are dropped.
  static constexpr uint32_t kGlyphIdLimit = 65536;

  // True when the bytes start like a file of this format (whatever follows).
  static bool HasSignature(const std::vector<uint8_t>& bytes);
  static std::unique_ptr<Font> Read(const std::vector<uint8_t>& bytes, const std::string& fileName);
};
