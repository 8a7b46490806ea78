#pragma once
// A folder beside the test programs that one test process of a build makes for all the others
// (a staged program folder, the output of a long tool run): CTest runs every test in a process of
// its own, and what each would make alike is made once. It is made under a file lock, and made
// anew when the key of what it was made from changes ("made-from" in the folder holds the key of
// the last make that succeeded). The lock is held while the maker lives, so no process makes the
// folder anew while another reads it.

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

class OncePerBuild
{
public:
  // make fills the (emptied) folder and says whether it succeeded.
  OncePerBuild(const std::filesystem::path& folder, const std::string& key,
               const std::function<bool(const std::filesystem::path&)>& make)
  {
    const std::string lockPath = folder.string() + ".lock";
    mLock = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (mLock < 0 || ::flock(mLock, LOCK_EX) != 0)
      return;
    const std::filesystem::path keyFile = folder / "made-from";
    std::ifstream made(keyFile);
    const std::string madeFrom((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
    made.close();
    mMade = madeFrom == key;
    if (mMade)
      return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    mMade = make(folder);
    if (mMade)
      std::ofstream(keyFile) << key;
  }
  ~OncePerBuild()
  {
    if (mLock >= 0)
      ::close(mLock);
  }
  OncePerBuild(const OncePerBuild&) = delete;
  OncePerBuild& operator=(const OncePerBuild&) = delete;

  // Whether the folder holds what the key names.
  bool Made() const { return mMade; }

  // A key of what the files were made from: the change time of each file, and of each file within
  // each folder, in order ("-" for a missing one).
  static std::string ChangeTimes(const std::vector<std::filesystem::path>& paths)
  {
    std::string key;
    for (const std::filesystem::path& path : paths)
    {
      std::error_code error;
      if (!std::filesystem::is_directory(path, error))
        key += ChangeTime(path) + " ";
      for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
          key += ChangeTime(it->path()) + " ";
    }
    return key;
  }

private:
  static std::string ChangeTime(const std::filesystem::path& path)
  {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    return error ? std::string("-") : std::to_string(time.time_since_epoch().count());
  }

  int mLock = -1;
  bool mMade = false;
};
