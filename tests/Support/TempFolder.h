#pragma once
// A fresh folder below the test build folder, removed again when the test ends. Every folder
// a test makes is a folder of its own.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

class TempFolder
{
public:
  TempFolder()
  {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
      if (c == '/')
        c = '_';
    static std::atomic<int> made{0};
    mPath = std::filesystem::path(VOSTREL_TEST_BINARY_DIR) / "tmp" /
            (name + "." + std::to_string(::getpid()) + "." + std::to_string(made++));
    std::filesystem::remove_all(mPath);
    std::filesystem::create_directories(mPath);
  }
  ~TempFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  std::string File(const std::string& name) const { return (mPath / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const
  {
    std::filesystem::path file = mPath / name;
    std::filesystem::create_directories(file.parent_path());
    // A file linked to the build's shared content becomes this folder's own: never written through.
    if (std::filesystem::is_symlink(file))
      std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const
  {
    std::ifstream in(mPath / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  std::filesystem::path mPath;
};
