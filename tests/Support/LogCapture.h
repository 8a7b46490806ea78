#pragma once
// The program's log, written to a temporary folder and read back. Open one per test process.

#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

class LogCapture
{
public:
  LogCapture() { EXPECT_TRUE(ErrorLog::Open((mFolder.Path() / "log.txt").string())); }
  ~LogCapture() { ErrorLog::Close(); }
  std::string Text() const
  {
    std::ifstream file(mFolder.Path() / "log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
  TempFolder mFolder;
};

