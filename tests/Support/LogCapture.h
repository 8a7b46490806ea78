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
  const TempFolder& Folder() const { return mFolder; }

private:
  TempFolder mFolder;
};
