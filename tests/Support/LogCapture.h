#pragma once
// Opens the program log in a fresh temporary folder for one test and reads back what was written.
// Open one per test process.

#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"

#include <string>

#include <gtest/gtest.h>

class LogCapture
{
public:
  LogCapture() { EXPECT_TRUE(ErrorLog::Open(mFolder.File("Test.log"))); }
  ~LogCapture() { ErrorLog::Close(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const { return mFolder.Read("Test.log"); }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
  // How many times the text occurs in the log.
  size_t Count(const std::string& text) const
  {
    std::string log = Text();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
      ++count;
    return count;
  }
  const TempFolder& Folder() const { return mFolder; }

private:
  TempFolder mFolder;
};
