#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Support/ProgramProcess.h"
#include "Support/TempFolder.h"

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

constexpr uintmax_t kLargestFile = 2u << 20;
const fs::path kManifest = fs::path(VOSTREL_SOURCE_DIR) / "data" / "default-content.sha1";

// Relative path (with "/") to SHA-1 text of every file below the folder, the stamp left out.
std::map<std::string, std::string> Digests(const fs::path& folder)
{
  std::map<std::string, std::string> digests;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
  {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    if (!entry.is_regular_file() || name == "stamp")
      continue;
    std::string hash;
    EXPECT_TRUE(FileSystem::GenerateHashOfFile(entry.path().string(), hash));
    digests[name] = hash;
  }
  return digests;
}

std::map<std::string, std::string> ReadManifest()
{
  std::map<std::string, std::string> digests;
  std::ifstream file(kManifest);
  std::string line;
  while (std::getline(file, line))
    if (line.size() > 42)
      digests[line.substr(42)] = line.substr(0, 40);
  return digests;
}

void WriteManifest(const std::map<std::string, std::string>& digests)
{
  std::ofstream file(kManifest, std::ios::trunc);
  for (const auto& [name, hash] : digests)
    file << hash << "  " << name << "\n";
}

// One line per file that is missing from, extra to or changed against the expected digests.
std::string Differences(const std::map<std::string, std::string>& made, const std::map<std::string, std::string>& expected)
{
  std::string lines;
  for (const auto& [name, hash] : expected)
    if (!made.contains(name))
      lines += "missing: " + name + "\n";
  for (const auto& [name, hash] : made)
  {
    auto found = expected.find(name);
    if (found == expected.end())
      lines += "extra: " + name + "\n";
    else if (found->second != hash)
      lines += "changed: " + name + "\n";
  }
  return lines;
}

// Makes the content into work/content the way the build does: the maker, then the model tool on
// the default models' import script and the sources the maker wrote into work/model-sources.
bool MakeContent(const fs::path& work)
{
  ProgramProcess maker("ContentMaker", work, {(work / "content").string()});
  EXPECT_EQ(maker.WaitForExit(), std::optional<int>(0)) << maker.Errors();
  ProgramProcess sources("ContentMaker", work, {"--model-sources", (work / "model-sources").string()});
  EXPECT_EQ(sources.WaitForExit(), std::optional<int>(0)) << sources.Errors();
  const std::string script = std::string(VOSTREL_SOURCE_DIR) + "/data/models/DefaultModels.as";
  ProgramProcess converter("Tekkel", work, {script}, {}, work);
  EXPECT_EQ(converter.WaitForExit(), std::optional<int>(0)) << converter.Output();
  return !testing::Test::HasFailure();
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
} // namespace

// The content is made at build time and never committed: the manifest pins every file's bytes,
// so a change of the maker or the model tool (or of FreeType, DejaVu or libvorbis) shows here,
// naming the file, and a second generation must give the build's bytes. VOSTREL_UPDATE_REFERENCES=1
// writes the manifest anew.
TEST(DefaultContentTest, TheMakerGivesTheBytesOfTheManifest)
{
  TempFolder work;
  const fs::path folder = work.Path() / "content";
  ASSERT_TRUE(MakeContent(work.Path()));
  std::map<std::string, std::string> made = Digests(folder);
  const char* update = std::getenv("VOSTREL_UPDATE_REFERENCES");
  if (update && std::string(update) == "1")
    WriteManifest(made);
  EXPECT_EQ(Differences(made, ReadManifest()), "");
  EXPECT_EQ(Differences(made, Digests(fs::path(VOSTREL_BINARY_DIR) / "content")), "") << "the build's copy is current";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
    {
      EXPECT_LE(entry.file_size(), kLargestFile) << entry.path();
    }
}

TEST(DefaultContentTest, EverySizeOfBothFamiliesHasSaneMetricsAndThePrintableCharacters)
{
  fs::path fonts = fs::path(VOSTREL_BINARY_DIR) / "content" / "Fonts";
  for (const char* family : {"DejaVuSans", "DejaVuSansMono"})
    for (int size = 10; size <= 32; ++size)
    {
      std::string name = family + std::to_string(size) + "pt";
      std::unique_ptr<Font> font = FontFileReader::Read(ReadBytes(fonts / family / (name + ".fnt")), name);
      ASSERT_TRUE(font) << name;
      EXPECT_GE(font->mLineHeight, size) << name;
      EXPECT_LE(font->mLineHeight, 2 * size) << name;
      EXPECT_EQ(font->mPageNames, std::vector<std::string>{name});
      EXPECT_TRUE(fs::exists(fonts / family / (name + ".dds")));
      for (uint32_t code = 32; code <= 126; ++code)
      {
        const Glyph* glyph = font->FindGlyph(code);
        ASSERT_NE(glyph, nullptr) << name << " " << code;
        EXPECT_GT(glyph->mXAdvance, 0) << name << " " << code;
        EXPECT_LE(glyph->mX + glyph->mWidth, font->mTextureWidth);
        EXPECT_LE(glyph->mY + glyph->mHeight, font->mTextureHeight);
        EXPECT_LE(glyph->mYOffset + glyph->mHeight, font->mLineHeight + 2) << name << " " << code;
      }
      EXPECT_NE(font->FindGlyph(0xe9), nullptr) << "Latin-1 letters";
      size_t pairs = 0;
      for (const Glyph& glyph : font->mGlyphs)
        pairs += glyph.mKerning.size();
      if (std::string(family) == "DejaVuSans")
      {
        EXPECT_GT(pairs, 50u) << name;
      }
      EXPECT_GT(font->MeasureText("Wide text").mWidth, font->MeasureText("iii").mWidth);
    }
}
