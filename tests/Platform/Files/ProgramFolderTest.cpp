/*
 * Checks that ProgramFolder gives the executable's folder unless VOSTREL_HOME holds a path, and
 * that the result ends in exactly one slash.
 */
#include "Platform/Files/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(ProgramFolderTest, IsTheExecutableFolderUnlessVostrelHomeIsSet)
{
  ::unsetenv("VOSTREL_HOME");
  std::string expected = std::filesystem::canonical(VOSTREL_TEST_BINARY_DIR).string() + "/";
  EXPECT_EQ(ProgramFolder(), expected);
  ::setenv("VOSTREL_HOME", "", 1);
  EXPECT_EQ(ProgramFolder(), expected);

  ::setenv("VOSTREL_HOME", "/srv/vostrel", 1);
  EXPECT_EQ(ProgramFolder(), "/srv/vostrel/");
  EXPECT_EQ(ExecutableFolder(), expected);
  ::setenv("VOSTREL_HOME", "/srv/vostrel/", 1);
  EXPECT_EQ(ProgramFolder(), "/srv/vostrel/");
  ::setenv("VOSTREL_HOME", "install/./here", 1);
  // A relative value is taken from the current folder, and its "." part is dropped.
  EXPECT_EQ(ProgramFolder(), (std::filesystem::current_path() / "install/here/").string());
  ::unsetenv("VOSTREL_HOME");
}
