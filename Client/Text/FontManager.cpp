/*
 * Finds font families by name and loads their fonts on demand. GetFontSet lists a family's files
 * once and remembers the sizes found in their names; GetFont turns the requested size into pixels,
 * lets the set choose an entry and loads its file if the entry has no font yet. The sets own the
 * fonts, and callers get plain pointers.
 */
#include "Client/Text/FontManager.h"

#include "Client/State/ClientState.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontSet.h"
#include "Client/Text/GuiScale.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"

#include <cmath>
#include <limits>

FontManager* gFonts = nullptr;

namespace
{
// A family name matched literally by the listing's pattern.
std::string EscapePattern(const std::string& name)
{
  std::string escaped;
  for (char c : name)
  {
    if (c == '*' || c == '?' || c == '[' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The decimal digits at the start of text; 0 for none, the largest value for too many.
unsigned LeadingNumber(std::string_view text)
{
  unsigned value = 0;
  for (char c : text)
  {
    if (c < '0' || c > '9')
      break;
    unsigned digit = unsigned(c - '0');
    // Tests before multiplying. With 32 bits, 429496729 followed by 5 still fits as 4294967295,
    // while a following 6 gives the largest value.
    if (value > (std::numeric_limits<unsigned>::max() - digit) / 10)
      return std::numeric_limits<unsigned>::max();
    value = value * 10 + digit;
  }
  return value;
}
} // namespace

FontManager::FontManager() = default;
FontManager::~FontManager() = default;

FontSet* FontManager::GetFontSet(const std::string& name)
{
  std::string lower = ToLower(name);
  for (const std::unique_ptr<FontSet>& set : mSets)
    if (set->mName == lower)
      return set.get();

  std::string folder;
  std::vector<SharedFile> files;
  if (!name.empty() && FileSystem::ResolveInFolder(FileSystem::eStartupFolder, "Fonts\\" + name, folder))
    FileSystem::ListFiles(folder + "/", "", EscapePattern(name) + "*.fnt", files, false);
  // Nothing is stored for a family without files, so the next request searches the folder again.
  if (files.empty())
    return nullptr;
  auto set = std::make_unique<FontSet>();
  set->mName = lower;
  for (const SharedFile& file : files)
  {
    FontSet::Entry entry;
    // The pattern makes each file name start with the family name: "Hud18pt.fnt" without "Hud"
    // starts with 18.
    entry.mSize = LeadingNumber(std::string_view(file.mName).substr(name.size()));
    set->mEntries.push_back(std::move(entry));
  }
  mSets.push_back(std::move(set));
  return mSets.back().get();
}

unsigned FontManager::WantedPixels(float size)
{
  // Undoes the GUI scale: size 24 at scale 1.5 asks for 16 pixels. Values too large for unsigned
  // are limited before the cast, and those below 1 stay 0.
  float pixels = size / CurrentGuiScale().mY;
  unsigned wanted = 0;
  if (pixels >= float(std::numeric_limits<unsigned>::max()))
    wanted = std::numeric_limits<unsigned>::max();
  else if (pixels >= 1.0f)
    wanted = unsigned(pixels);
  int minimum = gClientSettings ? gClientSettings->GetInt("Minimum Font Size") : 0;
  if (minimum > 0 && wanted < unsigned(minimum))
    wanted = unsigned(minimum);
  return wanted;
}

Font* FontManager::GetFont(const std::string& name, float size)
{
  FontSet* set = GetFontSet(name);
  if (set == nullptr)
    return nullptr;
  // Never null here, because GetFontSet returns only sets with at least one entry.
  FontSet::Entry* entry = set->Choose(WantedPixels(size));
  if (entry->mFont == nullptr)
    entry->mFont = FontSet::LoadFont(name + "\\", name + std::to_string(entry->mSize) + "pt.fnt");
  return entry->mFont.get();
}
