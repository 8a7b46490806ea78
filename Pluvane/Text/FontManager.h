#pragma once
// The erosion tool's one bitmap font and its status text. The font file is read by the client's
// font reader; the tool keeps glyphs 0 to 255 only, takes its page from the tool's texture list
// and lays text out in window pixels as stored: no GUI scale, no colour codes, no outline. A file
// that is not a font at all leaves the font empty (no text is drawn); a missing or damaged one
// fails the load. Main thread.

#include <memory>
#include <string>
#include <string_view>

class Font;
class GfxTexture;
class Texture;
struct VertexBatch;

namespace Pluvane
{
class TextureManager;

class FontManager
{
public:
  static constexpr size_t kGlyphCount = 256;
  static constexpr float kTextDepth = 0.1f;

  FontManager(TextureManager& textures, std::string programFolder);
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // Reads "Data\Fonts\<name>" below the program folder. 0, or -1 after a log line when the file
  // cannot be read or is damaged.
  int LoadFont(const std::string& name);

  // Replaces the batch's contents with the text's quads, the pen starting at (x, y): a newline
  // starts a new line at x, a blank only advances, codes of 256 and above and characters the
  // font lacks are skipped.
  void BuildText(VertexBatch& batch, std::u16string_view text, float x, float y) const;

  // The page's view, null without a font or page.
  GfxTexture* PageView() const;
  // Null until a font was loaded, and after a file that is not a font.
  const Font* GetFont() const { return mFont.get(); }

private:
  float Kerning(char16_t code, char16_t next) const;

  TextureManager& mTextures;
  std::string mProgramFolder;
  std::unique_ptr<Font> mFont;
  Texture* mPage = nullptr; // an entry of the texture list
};
} // namespace Pluvane
