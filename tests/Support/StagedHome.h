#pragma once
// A program folder laid out by scripts/stage-content (as `make play` and the play scripts do),
// for the tests that load the default content as the programs load it. The script runs once for
// all the test processes of a build, into a folder beside them; each test then lays the same
// folders and links into its own program folder, a small share of the script's cost (dozens of
// test processes stage). The script runs again when what it lays out may have changed: a folder of
// data/startup, data/shared or the build's content, or the content's stamp.

#include "Support/OncePerBuild.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace StagedHome
{
// The newest change time among the folders the script reads (a file added or removed changes its
// folder's) and the content's stamp, with how many folders there are.
inline std::string SourcesKey()
{
  namespace fs = std::filesystem;
  const fs::path source(VOSTREL_SOURCE_DIR);
  const fs::path content = fs::path(VOSTREL_BINARY_DIR) / "content";
  std::error_code error;
  fs::file_time_type newest = fs::last_write_time(content / "stamp", error);
  size_t folders = 0;
  for (const fs::path& root : {source / "data/startup", source / "data/shared", content})
  {
    newest = std::max(newest, fs::last_write_time(root, error));
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
      if (it->is_directory(error))
      {
        ++folders;
        newest = std::max(newest, fs::last_write_time(it->path(), error));
      }
  }
  return std::to_string(newest.time_since_epoch().count()) + " " + std::to_string(folders);
}

// Lays the template's folders and links into the home; what the home already holds stays.
inline bool LayOut(const std::filesystem::path& from, const std::filesystem::path& to)
{
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(to, error);
  for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error))
  {
    const fs::path target = to / it->path().lexically_relative(from);
    if (it->is_symlink(error))
    {
      std::error_code absent;
      if (!fs::exists(fs::symlink_status(target, absent)))
        fs::create_symlink(fs::read_symlink(it->path(), error), target, error);
    }
    else if (it->is_directory(error))
      fs::create_directories(target, error);
    if (error)
      return false;
  }
  return !error;
}
} // namespace StagedHome

inline void StageContent(const TempFolder& home)
{
  namespace fs = std::filesystem;
  const fs::path shared = fs::path(VOSTREL_BINARY_DIR) / "tests/staged-content";
  const std::string command = "'" + std::string(VOSTREL_SOURCE_DIR) + "/scripts/stage-content' '" +
                              std::string(VOSTREL_BINARY_DIR) + "' '" + shared.string() + "'";
  const OncePerBuild staged(shared, StagedHome::SourcesKey(),
                            [&](const fs::path&) { return std::system(command.c_str()) == 0; });
  ASSERT_TRUE(staged.Made()) << command;
  ASSERT_TRUE(StagedHome::LayOut(shared / "data", home.Path() / "data"))
    << "the staged content did not lay out in " << home.Path();
}
