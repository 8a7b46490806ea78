#pragma once
// Every font family the client has used, found by name in "Data\Startup\Fonts\", and the five
// fonts the interface plays its roles with. The start-up fonts script ("data\fonts.as") fills the
// roles through "FontManager @ gFonts" before any window is built. Fonts and sets live until the
// manager is deleted at shutdown; the role references do not own. One global instance. Main
// thread.

#include <angelscript.h>

#include <memory>
#include <string>
#include <vector>

class Font;
class FontSet;

class FontManager
{
public:
  FontManager();
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // The family of that name (any letter case), listed from its folder on first request; null
  // when the folder holds no font file of the family.
  FontSet* GetFontSet(const std::string& name);
  // The family's font for a size in GUI units: the size in pixels (raised to "Minimum Font
  // Size"), else the next smaller size, else the smallest. Loaded on first use; null when the
  // family has none or it cannot be loaded (the next request tries again).
  Font* GetFont(const std::string& name, float size);

  // Registers "Font", "FontManager" with its role properties and GetFont, and "FontManager @
  // gFonts".
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  Font* mGUIFont = nullptr;
  Font* mInfoFont = nullptr;
  Font* mLargeHudFont = nullptr;
  Font* mConsoleFont = nullptr;
  Font* mFloatingFont = nullptr;

private:
  // The pixel size a request for size GUI units asks for.
  static unsigned WantedPixels(float size);

  std::vector<std::unique_ptr<FontSet>> mSets;
};

// The one font manager; null before start-up creates it and after shutdown.
extern FontManager* gFonts;
