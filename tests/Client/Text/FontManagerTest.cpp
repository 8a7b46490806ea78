/*
 * Checks how a font is picked and loaded from a family name and a wanted size. The fixture writes
 * generated font files below a temporary home folder, in the place where the font code looks for
 * them, and a test then asks the manager for a font and compares pointers, face names or log text.
 * File system and settings are globals, so they are set up before the first request and taken down
 * after each test.
 */
#include "Client/State/ClientState.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontManager.h"
#include "Client/Text/FontSet.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/FontFixture.h"
#include "Support/LogCapture.h"

#include <fstream>

#include <gtest/gtest.h>

namespace
{
class FontManagerTest : public testing::Test
{
protected:
  void SetUp() override
  {
    FileSystem::Initialize(FileSystem::eClient, Home() + "/");
    // Zero leaves wanted sizes as they are unless a test sets its own minimum.
    mSettings.SetInt("Minimum Font Size", 0);
    gClientSettings = &mSettings;
  }
  void TearDown() override
  {
    // The global points at a member of this fixture, so it must not outlive the test.
    gClientSettings = nullptr;
    FileSystem::Shutdown();
  }

  std::string Home() const { return mLog.Folder().Path().string(); }

  // Creates the family's folder when needed and replaces a file of the same name, which lets a
  // test swap a damaged font for a good one.
  void WriteFont(const std::string& family, const std::string& file, const std::vector<uint8_t>& bytes)
  {
    std::filesystem::path folder = std::filesystem::path(Home()) / "data" / "startup" / "Fonts" / family;
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a font request reads it.
    std::ofstream(folder / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
  }

  // A family whose files are of those sizes, each font's face name its size.
  void WriteFamily(const std::string& family, const std::vector<int>& sizes)
  {
    for (int size : sizes)
    {
      FontFixture fixture;
      fixture.mFace = std::to_string(size);
      WriteFont(family, family + std::to_string(size) + "pt.fnt", fixture.Bytes());
    }
  }

  // Its folder doubles as the home folder; declared first, it is destroyed after the settings and
  // the fonts.
  LogCapture mLog;
  SettingsFile mSettings;
  FontManager mFonts;
};
} // namespace

TEST_F(FontManagerTest, TheLargestSizeNotAboveTheWantedOneIsChosenElseTheSmallest)
{
  struct Case
  {
    std::vector<int> mSizes;
    float mWanted;
    int mMinimum;
    int mChosen;
  };
  // With sizes 10, 12 and 8, a wanted 9 gives 8, the largest not above it; with 10 and 12, a
  // wanted 5 has nothing below it and gives the smallest, 10. A wanted 15.9 counts as 15, so 14 is
  // chosen and not 16.
  const Case cases[] = {
    {{10, 12, 8}, 9.0f, 0, 8},
    // Whatever the listing order: a walk from the first listed size would stop at 10, fall
    // back to the smallest and give 8 here although 9 exists, and listings have no fixed order.
    {{10, 12, 8, 9}, 9.0f, 0, 9},
    {{9, 8, 12, 10}, 9.0f, 0, 9},
    {{10, 12}, 11.0f, 0, 10},
    {{10, 12}, 20.0f, 0, 12},
    {{10, 12}, 5.0f, 0, 10},
    {{10, 12, 14, 16}, 9.0f, 14, 14}, // raised to the minimum first
    {{10, 12, 14, 16}, 15.9f, 0, 14}, // truncated
    {{10, 12}, -3.0f, 0, 10},
  };
  int family = 0;
  for (const Case& c : cases)
  {
    // The manager and the folder are shared by all cases, so a new family per case (FamilyA,
    // FamilyB and so on) keeps earlier sizes out of the choice.
    std::string name = "Family" + std::string(1, char('A' + family++));
    WriteFamily(name, c.mSizes);
    // Set again for each case, otherwise the minimum of 14 would carry over into the cases after
    // it.
    mSettings.SetInt("Minimum Font Size", c.mMinimum);
    Font* font = mFonts.GetFont(name, c.mWanted);
    ASSERT_NE(font, nullptr) << name;
    EXPECT_EQ(font->mFaceName, std::to_string(c.mChosen)) << name << " wanted " << c.mWanted;
  }
}

TEST_F(FontManagerTest, FamiliesMatchInAnyLetterCaseAndEachSizeLoadsOnce)
{
  WriteFamily("Fixture", {10, 14});
  Font* first = mFonts.GetFont("Fixture", 10.0f);
  ASSERT_NE(first, nullptr);
  // The same pointer shows that the loaded font was handed out again; a second load would give
  // another object.
  EXPECT_EQ(mFonts.GetFont("fixture", 10.0f), first);
  EXPECT_EQ(mFonts.GetFontSet("FIXTURE"), mFonts.GetFontSet("Fixture"));
  EXPECT_NE(mFonts.GetFont("Fixture", 14.0f), first);
}

TEST_F(FontManagerTest, AMissingFamilyGivesNoFontAndIsNotRemembered)
{
  EXPECT_EQ(mFonts.GetFont("Nothing", 12.0f), nullptr);
  EXPECT_EQ(mFonts.GetFontSet("../Fonts"), nullptr);
  // The first request has already failed by now, so a remembered miss would make the next one fail
  // too.
  WriteFamily("Nothing", {12});
  EXPECT_NE(mFonts.GetFont("Nothing", 12.0f), nullptr) << "a family that appears later is found";
}

TEST_F(FontManagerTest, ADamagedSizeGivesNoFontAndIsTriedAgainOnTheNextRequest)
{
  // The file name offers size 12, so the size is found and the failure comes from reading the
  // content.
  WriteFont("Fixture", "Fixture12pt.fnt", {'B', 'M', 'F', 3, 2, 1, 0});
  EXPECT_EQ(mFonts.GetFont("Fixture", 12.0f), nullptr);
  EXPECT_TRUE(mLog.Contains("Damaged font file: Fixture12pt.fnt")) << mLog.Text();
  // Writes the same file name again, now with a readable font; the next request succeeds only if
  // the failed load was not kept.
  WriteFamily("Fixture", {12});
  EXPECT_NE(mFonts.GetFont("Fixture", 12.0f), nullptr);
}

TEST_F(FontManagerTest, LoadingReportsAMissingFileAndMoreThanOnePage)
{
  EXPECT_EQ(FontSet::LoadFont("Fixture\\", "Fixture99pt.fnt"), nullptr);
  EXPECT_TRUE(mLog.Contains("Could not open font file: Fonts\\Fixture99pt.fnt")) << mLog.Text();

  FontFixture twoPages;
  twoPages.mPages = {"Fixture12pt.dds", "Fixture12pt_1.dds"};
  WriteFont("Fixture", "Fixture12pt.fnt", twoPages.Bytes());
  std::unique_ptr<Font> font = FontSet::LoadFont("Fixture\\", "Fixture12pt.fnt");
  ASSERT_TRUE(font) << "the font is still used, with its first page";
  EXPECT_TRUE(mLog.Contains(
    "Engine has no support for multiple font pages. Multiple pages found while loading: Fixture12pt.fnt"));
}

TEST_F(FontManagerTest, FontsLoadFromTheStartupFolderAlsoWithALinkList)
{
  WriteFamily("Fixture", {12});
  // The list names a texture and no font, and the font must still be found in the start-up folder.
  FileSystem::SetLinks({{std::string(40, 'A'), "textures\\a.dds"}});
  EXPECT_NE(mFonts.GetFont("Fixture", 12.0f), nullptr);
}
