/*
 * Loads a font file with its first page texture and picks the entry of a family that suits a pixel
 * size. LoadFont resolves and reads the file, has FontFileReader decode it and then attaches the
 * page. Choose only compares sizes and loads nothing.
 */
#include "Client/Text/FontSet.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/Texture.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/World/DDSImage.h"

#include <fstream>
#include <iterator>

namespace
{
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Reaching the end sets other flags than bad(), so only a real read error fails; an empty file
  // succeeds with no bytes.
  return !file.bad();
}

// The page from the start-up folder; null (after the log line) when it cannot be loaded. No
// page without a graphics device.
std::unique_ptr<Texture> LoadPage(const std::string& name)
{
  if (gDevice == nullptr)
    return nullptr;
  std::string path;
  DDSImage image;
  if (!FileSystem::ResolveInFolder(FileSystem::eStartupFolder, name, path) || LoadDDSFile(image, path) != 0)
  {
    LOG_ERROR("Could not load texture: " + name);
    return nullptr;
  }
  auto page = std::make_unique<Texture>();
  page->mName = name;
  if (page->CreateFromImage(image, true) < 0)
  {
    LOG_ERROR("Could not initialize texture: " + name);
    return nullptr;
  }
  return page;
}
} // namespace

FontSet::FontSet() = default;
FontSet::~FontSet() = default;

std::unique_ptr<Font> FontSet::LoadFont(const std::string& folder, const std::string& fileName)
{
  std::string path;
  std::vector<uint8_t> bytes;
  if (!FileSystem::ResolveInFolder(FileSystem::eStartupFolder, "Fonts\\" + folder + fileName, path) ||
      !ReadWholeFile(path, bytes))
  {
    LOG_ERROR("Could not open font file: Fonts\\" + fileName);
    return nullptr;
  }
  std::unique_ptr<Font> font = FontFileReader::Read(bytes, fileName);
  // Passes on null for a refused file; a font that names no page is returned without a texture.
  if (!font || font->mPageNames.empty())
    return font;
  // A page that fails to load leaves mPage null but keeps the font, which can still measure text.
  font->mPage = LoadPage("Fonts\\" + folder + font->mPageNames[0] + ".dds");
  if (font->mPageNames.size() > 1)
    LOG_ERROR("Engine has no support for multiple font pages. Multiple pages found while loading: " + fileName);
  return font;
}

FontSet::Entry* FontSet::Choose(unsigned wanted)
{
  Entry* below = nullptr;
  Entry* smallest = nullptr;
  for (Entry& entry : mEntries)
  {
    // With sizes 12, 18 and 24, a request for 20 gives 18 and one for 10 falls back to 12. Of
    // equal sizes the first entry wins, and an empty set gives null.
    if (entry.mSize <= wanted && (below == nullptr || entry.mSize > below->mSize))
      below = &entry;
    if (smallest == nullptr || entry.mSize < smallest->mSize)
      smallest = &entry;
  }
  return below != nullptr ? below : smallest;
}
