/*
 * Writes small settings files into a temporary folder, reads them through SettingsFile, and
 * compares values, saved text and logged warnings with what is expected. The fixture opens a fresh
 * log for each test, and its helpers load from and save to the same Test.cfg, so a save replaces
 * what was loaded. Log checks compare whole lists in order, so the sequence of getter calls in a
 * test is part of its expectation. Some tests change process-wide state, the locale or a resource
 * limit, and put it back before they check their results.
 */
#include "Shared/Foundation/SettingsFile.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// One line of the log as level prefix, function and text: "Warning|SettingsFile::GetInt|...".
struct LogEntry
{
  std::string function;
  std::string text;
  // Lets EXPECT_EQ compare whole vectors of entries, so a missing, extra or reordered line fails
  // the test.
  bool operator==(const LogEntry&) const = default;
};

// GoogleTest finds this through the entry's namespace and prints readable entries when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const LogEntry& entry)
{
  return out << entry.function << " | " << entry.text;
}

class SettingsFileTest : public testing::Test
{
protected:
  // A fatal failure here keeps the test body from running without a log.
  void SetUp() override { ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log"))); }
  // Runs before the members are destroyed, so the log is closed while mFolder still exists.
  void TearDown() override { ErrorLog::Close(); }

  // The lines written since the log was opened (or since the last call), without the start line.
  std::vector<LogEntry> TakeLog()
  {
    // The function name holds colons itself, so the lazy group grows until a colon, digits, a
    // colon and a blank follow: "SettingsFile::GetInt" is taken whole, and the line number after
    // it is dropped.
    static const std::regex kLine(R"(^\d+:\d+:\d+:[^:]*:(.+?):\d+: (.*)$)");
    std::vector<LogEntry> entries;
    std::istringstream in(mFolder.Read("Test.log"));
    size_t index = 0;
    for (std::string line; std::getline(in, line); ++index)
    {
      std::smatch match;
      // Lines that do not fit the pattern are left out but still counted, because continue runs
      // ++index too. Without that the next call would start at the wrong line.
      if (index < mLogLinesSeen || !std::regex_match(line, match, kLine))
        continue;
      entries.push_back({match[1], match[2]});
    }
    // The whole file is read again on each call, so index is the total number of lines and not
    // just the new ones.
    mLogLinesSeen = index;
    return entries;
  }

  // Uses EXPECT_TRUE because GoogleTest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. A failed load therefore marks the test as failed but lets it
  // go on.
  SettingsFile Load(const std::string& contents)
  {
    mFolder.Write("Test.cfg", contents);
    SettingsFile settings;
    EXPECT_TRUE(settings.LoadSettings(FileName()));
    return settings;
  }
  std::string FileName() const { return mFolder.File("Test.cfg"); }
  std::string SavedText(SettingsFile& settings)
  {
    EXPECT_TRUE(settings.SaveSettings(FileName()));
    return mFolder.Read("Test.cfg");
  }

  TempFolder mFolder;
  size_t mLogLinesSeen = 0;
};
} // namespace

TEST_F(SettingsFileTest, ChangingOneKeyKeepsCommentsBlankLinesAndOrder)
{
  SettingsFile settings = Load("// Client settings\r\n"
                               "\r\n"
                               "Width=1024\r\n"
                               "  Height=768\r\n"
                               "\t// Volume=0.5\r\n"
                               "Name=Player One\r\n");
  // The key is found without regard to case, and the line is rewritten with the caller's spelling:
  // "Width=1024" becomes "width=1280". Untouched lines keep their indentation and change only from
  // CRLF to LF.
  settings.SetInt("width", 1280);
  EXPECT_EQ(SavedText(settings), "// Client settings\n"
                                 "\n"
                                 "width=1280\n"
                                 "  Height=768\n"
                                 "\t// Volume=0.5\n"
                                 "Name=Player One\n");
  // A second object proves that the values come from the saved file and not from the memory of the
  // first.
  SettingsFile reloaded;
  ASSERT_TRUE(reloaded.LoadSettings(FileName()));
  EXPECT_EQ(reloaded.GetInt("Width"), 1280);
  EXPECT_EQ(reloaded.GetInt("HEIGHT"), 768);
  EXPECT_EQ(reloaded.GetString("name"), "Player One");
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SettingsFileTest, LoadAndSaveWithoutChangeWritesTheSameLines)
{
  struct Case
  {
    const char* onDisk;
    const char* saved;
  };
  const Case cases[] = {
    {"a=1\nb=2\n", "a=1\nb=2\n"},
    {"a=1\r\nb=2\r\n", "a=1\nb=2\n"},
    {"a=1\nb=2", "a=1\nb=2\n"},   // the last line gains its line break
    {"a=1\n\n", "a=1\n\n"},       // a blank last line stays one line
    {"", ""},
    {"x\ry=1\n", "x\ry=1\n"},     // a lone carriage return is part of the line
  };
  for (const Case& c : cases)
  {
    SettingsFile settings = Load(c.onDisk);
    // PrintToString escapes control characters, so the line breaks that tell the cases apart show
    // in the failure message.
    EXPECT_EQ(SavedText(settings), c.saved) << testing::PrintToString(std::string(c.onDisk));
  }
}

TEST_F(SettingsFileTest, EdgeCasesOfTheFormat)
{
  // Blanks before a key are skipped, but blanks before the equals sign belong to the key and
  // blanks after it to the value. The first equals sign splits the line, so "Name=a=b" gives
  // "a=b", and of two equal keys the first one counts.
  SettingsFile settings = Load("  Volume=0.5\n"
                               "// Music=0.25\n"
                               "Name=a=b\n"
                               "Fullscreen\n"
                               "Port=1\n"
                               "port=2\n"
                               "Frame Time =10\n"
                               "Title= Spaced Out \n");
  EXPECT_FLOAT_EQ(settings.GetFloat("volume"), 0.5f);
  EXPECT_EQ(settings.GetString("name"), "a=b");
  EXPECT_EQ(settings.GetInt("Port"), 1);
  EXPECT_EQ(settings.GetString("frame time "), "10");
  EXPECT_EQ(settings.GetString("Title"), " Spaced Out ");
  EXPECT_TRUE(settings.AssertKey("FULLSCREEN"));
  EXPECT_FALSE(settings.GetBool("Fullscreen")); // present, empty: no warning
  EXPECT_TRUE(TakeLog().empty());

  std::string value = "untouched";
  EXPECT_FALSE(settings.GetStringEx("Music", value)); // a comment is no setting
  EXPECT_FALSE(settings.GetStringEx("Frame Time", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_TRUE(TakeLog().empty());

  // An empty text is no number, so GetIntEx warns about the value, and GetInt then reports the key
  // as not found although it is present. The two blanks after "invalid value:" surround that empty
  // text.
  EXPECT_EQ(settings.GetInt("Fullscreen"), 0);
  std::string file = FileName();
  EXPECT_EQ(TakeLog(), (std::vector<LogEntry>{
                         {"SettingsFile::GetIntEx", "Warning: GetInt: invalid value:  in key Fullscreen in file " + file},
                         {"SettingsFile::GetInt", "Warning: GetInt: key not found: Fullscreen in file " + file},
                       }));

  // Only the first of the two equal keys changes: "Port=1" becomes "PORT=3" and "port=2" stays.
  // Music exists only inside a comment, so it is added at the end and the comment is kept.
  settings.SetInt("PORT", 3);
  settings.SetFloat("Music", 0.75f);
  EXPECT_EQ(SavedText(settings), "  Volume=0.5\n"
                                 "// Music=0.25\n"
                                 "Name=a=b\n"
                                 "Fullscreen\n"
                                 "PORT=3\n"
                                 "port=2\n"
                                 "Frame Time =10\n"
                                 "Title= Spaced Out \n"
                                 "Music=0.75\n");
  EXPECT_EQ(settings.GetInt("port"), 3);
  settings.SetFloat("Volume", 0.25f); // setting drops the indentation
  // "Volume=0.25" and its line break are 12 characters.
  EXPECT_EQ(SavedText(settings).substr(0, 12), "Volume=0.25\n");
}

TEST_F(SettingsFileTest, TypedGettersOnOddValues)
{
  // Numbers are read from the start of the value after optional blanks, and text behind them is
  // ignored: " 12 km" gives 12 and "1.5m" gives 1.5. One sign is accepted, two are not.
  SettingsFile settings = Load("Distance= 12 km\n"
                               "Signed=+7\n"
                               "Negative=-42\n"
                               "Huge=99999999999\n"
                               "Word=abc\n"
                               "Doubled=+-3\n"
                               "Half=.5\n"
                               "Big=-2e3\n"
                               "Unit=1.5m\n"
                               "Infinite=inf\n"
                               "Yes=YES\n"
                               "Ten=10\n"
                               "Untrue=untrue\n"
                               "No=no\n"
                               "Zero=0\n");
  struct IntCase
  {
    const char* key;
    bool valid;
    int value;
  };
  const IntCase ints[] = {
    {"Distance", true, 12}, {"Signed", true, 7}, {"Negative", true, -42},
    {"Huge", false, 0},     {"Word", false, 0},  {"Doubled", false, 0},
  };
  for (const IntCase& c : ints)
  {
    // 555 is none of the expected values, so it shows that a failed read leaves the caller's
    // variable alone.
    int value = 555;
    EXPECT_EQ(settings.GetIntEx(c.key, value), c.valid) << c.key;
    EXPECT_EQ(value, c.valid ? c.value : 555) << c.key;
  }
  struct FloatCase
  {
    const char* key;
    bool valid;
    float value;
  };
  const FloatCase floats[] = {
    {"Half", true, 0.5f}, {"Big", true, -2000.0f},   {"Unit", true, 1.5f},
    {"Signed", true, 7.0f}, {"Infinite", false, 0.0f}, {"Word", false, 0.0f},
  };
  for (const FloatCase& c : floats)
  {
    float value = 555.0f;
    EXPECT_EQ(settings.GetFloatEx(c.key, value), c.valid) << c.key;
    EXPECT_EQ(value, c.valid ? c.value : 555.0f) << c.key;
  }
  struct BoolCase
  {
    const char* key;
    bool value;
  };
  // "YES", "10" and "untrue" all count as true, so the getter does not simply compare with the
  // exact words "true" and "1".
  const BoolCase bools[] = {{"Yes", true}, {"Ten", true}, {"Untrue", true}, {"No", false}, {"Zero", false}};
  for (const BoolCase& c : bools)
    EXPECT_EQ(settings.GetBool(c.key), c.value) << c.key;

  std::string file = FileName();
  // One warning for each refused number, in call order: Huge, Word and Doubled as integers, then
  // Infinite and Word as floats. The boolean reads add none.
  std::vector<LogEntry> expected = {
    {"SettingsFile::GetIntEx", "Warning: GetInt: invalid value: 99999999999 in key Huge in file " + file},
    {"SettingsFile::GetIntEx", "Warning: GetInt: invalid value: abc in key Word in file " + file},
    {"SettingsFile::GetIntEx", "Warning: GetInt: invalid value: +-3 in key Doubled in file " + file},
    {"SettingsFile::GetFloatEx", "Warning: GetFloat: invalid value: inf in key Infinite in file " + file},
    {"SettingsFile::GetFloatEx", "Warning: GetFloat: invalid value: abc in key Word in file " + file},
  };
  EXPECT_EQ(TakeLog(), expected);
}

TEST_F(SettingsFileTest, MissingKeysWarnAndYieldNeutralValues)
{
  SettingsFile settings = Load("Present=1\n");
  EXPECT_FALSE(settings.GetBool("Absent"));
  EXPECT_EQ(settings.GetInt("Absent"), 0);
  EXPECT_EQ(settings.GetFloat("Absent"), 0.0f);
  EXPECT_EQ(settings.GetString("Absent"), "");
  EXPECT_FALSE(settings.AssertKey("Required"));
  // Starts as true because an overwrite with the neutral false would otherwise go unnoticed.
  bool flag = true;
  EXPECT_FALSE(settings.GetBoolEx("Absent", flag)); // Ex forms stay silent
  EXPECT_TRUE(flag);
  std::string in = " in file " + FileName();
  EXPECT_EQ(TakeLog(), (std::vector<LogEntry>{
                         {"SettingsFile::GetBool", "Warning: GetBool: key not found: Absent" + in},
                         {"SettingsFile::GetInt", "Warning: GetInt: key not found: Absent" + in},
                         {"SettingsFile::GetFloat", "Warning: GetFloat: key not found: Absent" + in},
                         {"SettingsFile::GetString", "Warning: GetString: key not found: Absent" + in},
                         {"SettingsFile::AssertKey", "Warning: key 'Required' required in file " + FileName()},
                       }));
}

TEST_F(SettingsFileTest, SettersWriteTheirValueTexts)
{
  // Nothing is loaded first: setters and saving work on a new object, and the lines come out in
  // the order the keys were set. Floats keep six significant digits, so 1234567 is stored as
  // 1.23457e+06 and would read back as 1234570.
  SettingsFile settings;
  settings.SetFloat("Tenth", 0.1f);
  settings.SetFloat("Million", 1234567.0f);
  settings.SetFloat("Tiny", 0.00001f);
  settings.SetInt("Count", -15);
  settings.SetBool("On", true);
  settings.SetBool("Off", false);
  settings.SetString("Text", " as given ");
  EXPECT_EQ(SavedText(settings), "Tenth=0.1\nMillion=1.23457e+06\nTiny=1e-05\nCount=-15\nOn=True\nOff=False\n"
                                 "Text= as given \n");
  EXPECT_TRUE(settings.GetBool("On"));
  EXPECT_FALSE(settings.GetBool("Off"));
}

TEST_F(SettingsFileTest, NumbersIgnoreTheProcessLocale)
{
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // A copy is needed because a later setlocale call may overwrite the string that the returned
  // pointer refers to.
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  // With a decimal comma in force, locale-dependent conversions would stop reading "0.5" at the
  // point and write 1.5 as "1,5".
  SettingsFile settings = Load("Volume=0.5\n");
  settings.SetFloat("Gamma", 1.5f);
  float volume = settings.GetFloat("Volume");
  std::string text = SavedText(settings);
  // The locale holds for the whole process, so the results are kept in variables and it is
  // restored before they are checked.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(volume, 0.5f);
  EXPECT_EQ(text, "Volume=0.5\nGamma=1.5\n");
}

TEST_F(SettingsFileTest, MissingFileLogsOnceAndLeavesAnEmptyObject)
{
  SettingsFile settings;
  EXPECT_FALSE(settings.LoadSettings(mFolder.File("Absent.cfg")));
  // The warning names Absent.cfg, so the object keeps the file name even when loading failed.
  EXPECT_EQ(settings.GetInt("Port"), 0);
  std::string file = mFolder.File("Absent.cfg");
  EXPECT_EQ(TakeLog(), (std::vector<LogEntry>{
                         {"SettingsFile::LoadSettings", "Error: Could not open: " + file},
                         {"SettingsFile::GetInt", "Warning: GetInt: key not found: Port in file " + file},
                       }));
  // Only the failed open counts as an error; the warning from GetInt does not.
  EXPECT_EQ(ErrorLog::ErrorCount(), 1);
}

TEST_F(SettingsFileTest, BadBytesAndLongLinesAreKeptAsText)
{
  std::string longValue(100 * 1024, 'x');
  // The length of 9, five characters of "Blob=" and four bytes, must be given because the zero
  // byte would otherwise end the string early.
  std::string binary("Blob=\x01\x00\xff\xfe", 9);
  SettingsFile settings = Load(binary + "\nLong=" + longValue + "\nAfter=3\n");
  EXPECT_EQ(settings.GetString("Blob"), std::string("\x01\x00\xff\xfe", 4));
  EXPECT_EQ(settings.GetString("Long"), longValue);
  EXPECT_EQ(settings.GetInt("After"), 3);
  EXPECT_EQ(SavedText(settings), binary + "\nLong=" + longValue + "\nAfter=3\n");
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFileWhole)
{
  SettingsFile settings = Load("Port=1\n");
  // Makes the text to save larger than the 4096 bytes allowed below.
  settings.SetString("Padding", std::string(8192, 'x'));
  // A file-size limit makes the write fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the process.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // No assertion stands between setting and restoring the limit, since an early return would leave
  // it in force for later tests.
  bool saved = settings.SaveSettings(FileName());
  ::setrlimit(RLIMIT_FSIZE, &previous);

  EXPECT_FALSE(saved);
  EXPECT_EQ(mFolder.Read("Test.cfg"), "Port=1\n");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path()))
    files.push_back(entry.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Test.cfg", "Test.log"})); // no temporary file left
  std::vector<LogEntry> log = TakeLog();
  // Fatal, because the lines below index both entries. The first is compared by its beginning
  // only, as the text after "(write): " is left open.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].text.starts_with("Error: Could not write " + FileName() + " (write): ")) << log[0];
  EXPECT_EQ(log[1], (LogEntry{"SettingsFile::SaveSettings", "Error: Could not open: " + FileName()}));
}
