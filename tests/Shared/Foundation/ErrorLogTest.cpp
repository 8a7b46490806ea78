#include "Shared/Foundation/ErrorLog.h"

#include "Support/TempFolder.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{
std::tm MakeTime(int year, int month, int day, int hour, int minute, int second)
{
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  std::tm copy = time;
  std::mktime(&copy); // fills in the day of the year
  time.tm_yday = copy.tm_yday;
  return time;
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// True when another open of the file cannot take the lock that keeps a second program out.
bool HeldByThisLog(const std::string& path)
{
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// Open starts the log's process-wide state afresh, so the tests pass in one process too.
class ErrorLogTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mNow = MakeTime(2014, 3, 7, 9, 5, 3);
    ErrorLog::SetTimeSource([this] { return mNow; });
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log")));
  }
  void TearDown() override
  {
    ErrorLog::Close();
    ErrorLog::SetTimeSource(nullptr);
  }
  std::vector<std::string> LogLines() const { return Lines(mFolder.Read("Test.log")); }

  TempFolder mFolder;
  std::tm mNow{};
};
} // namespace

TEST_F(ErrorLogTest, LinesCarryTimeFileFunctionLineAndLevelPrefix)
{
  struct Case
  {
    int level;
    const char* expected;
  };
  const Case cases[] = {
    {ErrorLog::eInformation, "9:5:3:Source.cpp:Thing::Do:42: hello"},
    {ErrorLog::eError, "9:5:3:Source.cpp:Thing::Do:42: Error: hello"},
    {ErrorLog::eWarning, "9:5:3:Source.cpp:Thing::Do:42: Warning: hello"},
    {ErrorLog::eDetail, "9:5:3:Source.cpp:Thing::Do:42: hello"},
  };
  for (const Case& c : cases)
    ErrorLog::Write("C:\\work\\Shared\\Source.cpp", "Thing::Do", 42, c.level, "hello");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "9:5:3:Program start: 7:3:2014");
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(lines[i + 1], cases[i].expected);
}

TEST_F(ErrorLogTest, ForwardSlashesAreNoSeparator)
{
  ErrorLog::Write("src/Shared/Source.cpp", "F", 1, ErrorLog::eInformation, "x");
  EXPECT_EQ(LogLines().back(), "9:5:3:src/Shared/Source.cpp:F:1: x");
}

TEST_F(ErrorLogTest, MacrosNameTheQualifiedFunction)
{
  struct Widget
  {
    static void Act() { LOG_WARNING("careful"); }
  };
  Widget::Act();
  std::string last = LogLines().back();
  EXPECT_NE(last.find(":ErrorLogTest.cpp:"), std::string::npos) << last;
  EXPECT_NE(last.find("Widget::Act:"), std::string::npos) << last;
  EXPECT_NE(last.find(": Warning: careful"), std::string::npos) << last;
}

TEST(ErrorLogNameTest, QualifiedFunctionNameCutsReturnTypeAndParameters)
{
  using ErrorLog::QualifiedFunctionName;
  EXPECT_EQ(QualifiedFunctionName("bool SettingsFile::GetInt(const std::string&)"), "SettingsFile::GetInt");
  EXPECT_EQ(QualifiedFunctionName("void Run()"), "Run");
  EXPECT_EQ(QualifiedFunctionName("std::map<int, int> A::B<int>::C(int)"), "A::B<int>::C");
  EXPECT_EQ(QualifiedFunctionName("const char* Name::Get() const"), "Name::Get");
  EXPECT_EQ(QualifiedFunctionName("static void Outer::Run()::Local::Act()"), "Outer::Run()::Local::Act");
  EXPECT_EQ(QualifiedFunctionName("void Outer::Run()::<lambda(int)>"), "Outer::Run");
}

TEST_F(ErrorLogTest, SummaryKeepsNineErrorsThenNotesTheTrim)
{
  for (int i = 1; i <= 12; ++i)
    ErrorLog::Write("a.cpp", "F", 1, ErrorLog::eError, "problem " + std::to_string(i));
  std::string expected;
  for (int i = 1; i <= 9; ++i)
    expected += "problem " + std::to_string(i) + "\n";
  expected += "... Additional errors trimmed\n";
  EXPECT_EQ(ErrorLog::mErrorSummary, expected);
  EXPECT_EQ(ErrorLog::ErrorCount(), 12);
  EXPECT_EQ(LogLines().size(), 13u);
}

TEST_F(ErrorLogTest, NewDayIsNotedBeforeTheFirstLineOfThatDay)
{
  ErrorLog::Write("a.cpp", "F", 1, ErrorLog::eInformation, "before");
  mNow = MakeTime(2014, 3, 8, 0, 0, 1);
  ErrorLog::Write("a.cpp", "F", 2, ErrorLog::eInformation, "after");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "0:0:1:New Date: 8:3:2014");
  EXPECT_EQ(lines[3], "0:0:1:a.cpp:F:2: after");
}

TEST_F(ErrorLogTest, CloseWritesProgramEnd)
{
  ErrorLog::Close();
  EXPECT_EQ(LogLines().back(), "9:5:3:Program end: 7:3:2014");
  ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log"))); // TearDown closes again
}

TEST_F(ErrorLogTest, SecondOpenOfAHeldFileFails)
{
  // flock is per open file description, so a second open in this process meets the lock too.
  EXPECT_FALSE(ErrorLog::Open(mFolder.File("Test.log")));
  ErrorLog::Write("a.cpp", "F", 1, ErrorLog::eError, "counted anyway");
  EXPECT_EQ(ErrorLog::ErrorCount(), 1);
  EXPECT_EQ(ErrorLog::mErrorSummary, "counted anyway\n");
}

TEST_F(ErrorLogTest, FailedWriteReopensTheFileAndSaysSo)
{
  // A file-size limit at the current size makes the next write fail for real.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  rlimit tight = original;
  tight.rlim_cur = mFolder.Read("Test.log").size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  ErrorLog::Write("a.cpp", "F", 1, ErrorLog::eInformation, "lost line");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);

  ErrorLog::Write("a.cpp", "F", 2, ErrorLog::eInformation, "repaired");
  ErrorLog::Write("a.cpp", "F", 3, ErrorLog::eInformation, "next");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "9:5:3:Log file write failed. Log file reopened.");
  EXPECT_EQ(lines[2], "9:5:3:a.cpp:F:3: next");
}

// Past its limit the log moves to ".1", replacing the one there: at most two files, each about the
// limit, and the newest lines always in the log's own name.
TEST_F(ErrorLogTest, PastItsLimitTheLogMovesToDotOneKeepingOnlyThatOne)
{
  mFolder.Write("Test.log.1", "the oldest lines\n");
  constexpr uint64_t kLimit = 2000;
  ErrorLog::SetSizeLimit(kLimit);
  const std::string text(60, 'x');
  for (int i = 0; i < 200; ++i)
    ErrorLog::Write("a.cpp", "F", unsigned(i), ErrorLog::eInformation, text);
  std::vector<std::string> current = LogLines();
  std::vector<std::string> older = Lines(mFolder.Read("Test.log.1"));
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(older.empty());
  EXPECT_EQ(current.front(), "9:5:3:Log continued; the lines before are in " + mFolder.File("Test.log.1"));
  EXPECT_EQ(current.back(), "9:5:3:a.cpp:F:199: " + text);
  EXPECT_LE(mFolder.Read("Test.log").size(), kLimit + 100);
  EXPECT_LE(mFolder.Read("Test.log.1").size(), kLimit + 100);
  EXPECT_EQ(mFolder.Read("Test.log.1").find("the oldest lines"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "Test.log.2"));
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "Test.log.new"));
  EXPECT_TRUE(HeldByThisLog(mFolder.File("Test.log")));
}

TEST_F(ErrorLogTest, ALogAlreadyPastTheLimitMovesAtOnceAndZeroMeansNoLimit)
{
  ErrorLog::Write("a.cpp", "F", 1, ErrorLog::eInformation, std::string(500, 'y'));
  ErrorLog::SetSizeLimit(0);
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "Test.log.1"));
  ErrorLog::SetSizeLimit(100);
  EXPECT_NE(mFolder.Read("Test.log.1").find(std::string(500, 'y')), std::string::npos);
  ASSERT_EQ(LogLines().size(), 1u);
  // The new file is held as the old one was.
  EXPECT_TRUE(HeldByThisLog(mFolder.File("Test.log")));
}

TEST_F(ErrorLogTest, LocaleAndOSLines)
{
  struct Case
  {
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
    {"en_US.UTF-8", "Locale: English (United States)"},
    {"de_CH.UTF-8", "Locale: German (Swiss)"},
    {"sr_RS.UTF-8@latin", "Locale: Serbian (Latin)"},
    {"C.UTF-8", "Locale: Unknown"},
  };
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases)
  {
    setenv("LANG", c.lang, 1);
    ErrorLog::LogLocale();
    std::string last = LogLines().back();
    EXPECT_EQ(last.substr(last.find(": ") + 2), c.expected);
  }
  ASSERT_TRUE(ErrorLog::LogOS());
  std::string last = LogLines().back();
  EXPECT_NE(last.find(":ErrorLog::LogOS:"), std::string::npos) << last;
  EXPECT_NE(last.find(": OS: "), std::string::npos) << last;
  EXPECT_NE(last.find("(kernel "), std::string::npos) << last;
}
