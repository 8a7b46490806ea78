/*
 * Checks how ResolveContentPath turns a content name, written with either slash and in any letter
 * case, into a path below a root folder. Each test starts from the same small tree in a temporary
 * folder, and each call gives a result code and, unless the name is refused, the path it stands
 * for. Found, new and refused names come first, then lookups after the folders change on disk,
 * then two threads resolving at once. The error log is open while a test runs, since refusals are
 * counted there.
 */
#include "Platform/Files/ContentPath.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
class ContentPathTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The log lies beside the base folder, so it is no part of the tree being resolved.
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log")));
    mRoot = mFolder.File("base");
    // Mixed and mixed differ only in case, so the tree needs a file system that tells them apart.
    for (const char* file : {"data/shared/scripts/x.as", "data/shared/Textures/Sky.DDS", "data/shared/Mixed/upper.txt",
                             "data/shared/mixed/lower.txt", "data/startup/fonts.as"})
      mFolder.Write(std::string("base/") + file, "content");
  }
  void TearDown() override { ErrorLog::Close(); }

  // An empty name stands for the root itself, without a slash at the end.
  std::string In(const std::string& relative) const { return relative.empty() ? mRoot : mRoot + "/" + relative; }

  TempFolder mFolder;
  std::string mRoot;
};
} // namespace

TEST_F(ContentPathTest, NamesResolveOntoTheRealFiles)
{
  struct Case
  {
    const char* name;
    ContentPathResult result;
    const char* path;
  };
  // Each folder is chosen by itself, with no step back: MIXED picks Mixed because 'M' sorts before
  // 'm', and lower.txt, which lies only in mixed, is then reported as new below Mixed.
  const Case cases[] = {
    {"Data\\Shared\\Scripts\\X.AS", eContentFound, "data/shared/scripts/x.as"},
    {"data/shared/scripts/x.as", eContentFound, "data/shared/scripts/x.as"},
    {"DATA/shared\\textures/sky.dds", eContentFound, "data/shared/Textures/Sky.DDS"},
    {"./data//shared/./SCRIPTS/", eContentFound, "data/shared/scripts"},
    {"data\\shared\\scripts\\..\\Textures\\SKY.dds", eContentFound, "data/shared/Textures/Sky.DDS"},
    {"", eContentFound, ""},
    // the exact spelling wins; otherwise the smaller of two spellings
    {"data/shared/mixed/lower.txt", eContentFound, "data/shared/mixed/lower.txt"},
    {"data/shared/Mixed/upper.txt", eContentFound, "data/shared/Mixed/upper.txt"},
    {"data/shared/MIXED/upper.txt", eContentFound, "data/shared/Mixed/upper.txt"},
    {"data/shared/MIXED/lower.txt", eContentNew, "data/shared/Mixed/lower.txt"},
    // missing last parts keep their spelling, after the real existing prefix
    {"Data\\Shared\\Scripts\\New.as", eContentNew, "data/shared/scripts/New.as"},
    {"Data\\Cache\\Sub\\File.DAT", eContentNew, "data/Cache/Sub/File.DAT"},
    {"data/shared/scripts/X.AS/inner", eContentNew, "data/shared/scripts/x.as/inner"},
  };
  for (const Case& c : cases)
  {
    std::string path;
    EXPECT_EQ(ResolveContentPath(mRoot, c.name, path), c.result) << c.name;
    EXPECT_EQ(path, In(c.path)) << c.name;
  }
  std::string path;
  // A slash at the end of the root is not doubled in the result.
  EXPECT_EQ(ResolveContentPath(mRoot + "/", "DATA/STARTUP/Fonts.as", path), eContentFound);
  EXPECT_EQ(path, In("data/startup/fonts.as"));
  EXPECT_EQ(ResolveContentPath(mFolder.File("absent"), "Data/x.as", path), eContentNew);
  EXPECT_EQ(path, mFolder.File("absent") + "/Data/x.as");
  // A new name is an ordinary answer and logs no error.
  EXPECT_EQ(ErrorLog::ErrorCount(), 0);
}

TEST_F(ContentPathTest, NamesThatLeaveTheFolderAreRefused)
{
  // Going up is judged along the way: data/../../x.as goes one down and two up, and the name that
  // comes back in through base is refused too. The length 20 keeps the embedded null character;
  // without it the string would end as the valid name data/shared.
  const std::string names[] = {
    "/etc/passwd",    "\\Windows\\win.ini", "C:\\data\\x.as",    "c:x.as",
    "..\\x.as",       "data/../../x.as",    "data\\..\\..\\base\\data",
    std::string("data/shared\0/../../x", 20),
  };
  for (const std::string& name : names)
  {
    std::string path = "unchanged";
    EXPECT_EQ(ResolveContentPath(mRoot, name, path), eContentRefused) << name;
    EXPECT_EQ(path, "unchanged") << name;
  }
  EXPECT_EQ(ErrorLog::ErrorCount(), static_cast<int>(std::size(names)));
  std::string log = mFolder.Read("Test.log");
  EXPECT_NE(log.find("Error: Refused content name outside its folder: ..\\x.as\n"), std::string::npos) << log;
}

TEST_F(ContentPathTest, FilesAddedAfterAListingAreFound)
{
  std::string path;
  // Listed right after a change: the listing is not trusted for misses.
  EXPECT_EQ(ResolveContentPath(mRoot, "data/shared/scripts/LATER.AS", path), eContentNew);
  mFolder.Write("base/data/shared/scripts/Later.as", "new");
  EXPECT_EQ(ResolveContentPath(mRoot, "data/shared/scripts/LATER.AS", path), eContentFound);
  EXPECT_EQ(path, In("data/shared/scripts/Later.as"));

  // Listed long after the last change: a new change of the folder renews the listing.
  std::filesystem::path textures = mFolder.Path() / "base/data/shared/Textures";
  // Set back before the folder is listed, so that adding Grass.dds below gives it a clearly newer
  // time.
  std::filesystem::last_write_time(textures, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(ResolveContentPath(mRoot, "data/shared/textures/GRASS.dds", path), eContentNew);
  mFolder.Write("base/data/shared/Textures/Grass.dds", "new");
  EXPECT_EQ(ResolveContentPath(mRoot, "data/shared/textures/GRASS.dds", path), eContentFound);
  EXPECT_EQ(path, In("data/shared/Textures/Grass.dds"));

  // A removed file is not reported from the listing.
  std::filesystem::remove(textures / "Grass.dds");
  EXPECT_EQ(ResolveContentPath(mRoot, "data/shared/textures/GRASS.dds", path), eContentNew);
}

TEST_F(ContentPathTest, ThreadsResolveAtOnce)
{
  // Each thread counts into its own integer, and both are read only after the join, so the test
  // itself shares no written data.
  auto resolveMany = [this](const char* name, const std::string& expected, int* wrong) {
    for (int i = 0; i < 300; ++i)
    {
      std::string path;
      if (ResolveContentPath(mRoot, name, path) != eContentFound || path != expected)
        ++*wrong;
    }
  };
  int wrongA = 0;
  int wrongB = 0;
  std::thread other(resolveMany, "DATA/SHARED/SCRIPTS/X.AS", In("data/shared/scripts/x.as"), &wrongA);
  resolveMany("Data/Shared/TEXTURES/sky.dds", In("data/shared/Textures/Sky.DDS"), &wrongB);
  other.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
}
