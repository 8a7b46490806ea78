// The console tools' log: warnings are counted like errors, on the console and in the file alike.

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/ToolLog/ToolLog.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

TEST(ToolLogTest, WarningsAreCountedWhetherOrNotTheFileTakesThem)
{
  TempFolder folder;
  ASSERT_TRUE(ToolLog::Open(folder.File("Tool.log")));
  int warnings = ToolLog::WarningCount();
  int errors = ErrorLog::ErrorCount();
  LOG_WARNING("first");
  LOG_ERROR("broken");
  LOG_DETAIL("detail");
  LOG_INFO("information");
  LOG_WARNING("second");
  EXPECT_EQ(ToolLog::WarningCount(), warnings + 2);
  EXPECT_EQ(ErrorLog::ErrorCount(), errors + 1);
  ErrorLog::Close();
  EXPECT_NE(folder.Read("Tool.log").find("Warning: second"), std::string::npos);

  // A log that could not be opened still counts what reaches only the console.
  EXPECT_FALSE(ToolLog::Open(folder.File("missing/folder/Tool.log")));
  LOG_WARNING("third");
  EXPECT_EQ(ToolLog::WarningCount(), warnings + 3);
  ErrorLog::Close();
}
