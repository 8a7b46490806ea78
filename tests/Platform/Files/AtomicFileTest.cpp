/*
 * Exercises WriteFileAtomically on real files: the bytes after creating, replacing and emptying a
 * file, the permission bits, and what remains when a write fails. Counting folder entries exposes
 * a leftover temporary file, which reading the target back would miss.
 */
#include "Platform/Files/AtomicFile.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
unsigned ModeOf(const std::string& path)
{
  // Zeroed so that a failed stat, which does not stop the test, yields mode 0.
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Counts direct entries only, subfolders included as one each.
size_t FileCount(const std::filesystem::path& folder)
{
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
    ++count;
  return count;
}
} // namespace

TEST(AtomicFileTest, CreatesAndReplacesWholeFiles)
{
  TempFolder folder;
  std::string path = folder.File("save.dat");
  // The explicit length (5 + 1 + 5 = 11) keeps the bytes after the embedded NUL.
  ASSERT_TRUE(WriteFileAtomically(path, std::string("first\0bytes", 11)));
  EXPECT_EQ(folder.Read("save.dat"), std::string("first\0bytes", 11));
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(folder.Read("save.dat"), "second");
  ASSERT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(folder.Read("save.dat"), "");
  EXPECT_EQ(FileCount(folder.Path()), 1u);
}

TEST(AtomicFileTest, PermissionsOfNewAndReplacedFiles)
{
  TempFolder folder;
  std::string secret = folder.File("login.dat");
  ASSERT_TRUE(WriteFileAtomically(secret, "hash", true));
  EXPECT_EQ(ModeOf(secret), 0600u);

  std::string shared = folder.File("shared.cfg");
  folder.Write("shared.cfg", "old");
  // Set explicitly, so the expected mode does not depend on the umask.
  ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(shared, "new"));
  EXPECT_EQ(ModeOf(shared), 0640u);
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporary)
{
  TempFolder folder;
  // The log lies outside "keep", so it does not disturb the count of 2 below.
  ASSERT_TRUE(ErrorLog::Open(folder.File("Test.log")));
  folder.Write("keep/existing.cfg", "old");
  std::filesystem::create_directories(folder.Path() / "keep" / "folder.cfg");
  EXPECT_FALSE(WriteFileAtomically(folder.File("missing/new.cfg"), "x"));
  EXPECT_FALSE(WriteFileAtomically(folder.File("keep/folder.cfg"), "x")); // a folder is never replaced
  EXPECT_FALSE(WriteFileAtomically(folder.File("keep/"), "x"));
  EXPECT_FALSE(WriteFileAtomically("", "x"));
  EXPECT_EQ(folder.Read("keep/existing.cfg"), "old");
  EXPECT_EQ(FileCount(folder.Path() / "keep"), 2u);
  // One logged error for each of the four refused writes.
  EXPECT_EQ(ErrorLog::ErrorCount(), 4);
  ErrorLog::Close();
}
