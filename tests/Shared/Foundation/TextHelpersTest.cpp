/*
 * Checks the text helpers against tables of inputs and exact results: case folding, conversion
 * between narrow and wide strings, number and duration formatting, and the test for readable
 * files. Most tables sit at the edges where the output changes its form, such as the step to
 * exponents or to the next time unit.
 */
#include "Shared/Foundation/TextHelpers.h"

#include "Support/TempFolder.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

#include <gtest/gtest.h>

TEST(TextHelpersTest, ToLowerChangesOnlyAsciiLetters)
{
  // The literal is split because B is a hex digit and would be read as part of the \xC4 escape.
  EXPECT_EQ(ToLower("\xC4" "B"), "\xC4" "b");
  // The characters @, [, ` and { lie directly beside the ASCII letter ranges.
  EXPECT_EQ(ToLower("Data\\Shared\\X.AS @[`{"), "data\\shared\\x.as @[`{");
  EXPECT_EQ(ToLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(TextHelpersTest, WideConversionsWorkByteForUnit)
{
  // Byte 0xE9 widens with its sign to 0xFFE9. The way back keeps only the low byte, so 0x20AC
  // becomes 0xAC, and bytes survive the round trip.
  EXPECT_EQ(StringToWide("A\xE9"), (std::u16string{u'A', char16_t(0xFFE9)}));
  EXPECT_EQ(WideToString(std::u16string{char16_t(0x00E9), char16_t(0x20AC), u'z'}), "\xE9\xAC" "z");
  EXPECT_EQ(WideToString(StringToWide("round \x80\xFF trip")), "round \x80\xFF trip");
}

TEST(TextHelpersTest, ToStringUsesTheDefaultStreamFormat)
{
  struct Case
  {
    float value;
    const char* text;
  };
  // Six significant digits; exponents begin at 1e6 and below 0.0001.
  const Case cases[] = {
    {0.1f, "0.1"},        {1.0f, "1"},         {3.14159265f, "3.14159"}, {1234567.0f, "1.23457e+06"},
    {0.00001f, "1e-05"},  {-2.5f, "-2.5"},     {0.0f, "0"},              {100000.0f, "100000"},
    {1e6f, "1e+06"},      {0.0001f, "0.0001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToString(c.value), c.text) << c.value;
  EXPECT_EQ(ToString(2.5), "2.5");
}

TEST(TextHelpersTest, ToStringOfIntegers)
{
  EXPECT_EQ(ToString(int32_t(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(ToString(int64_t(-9000000000)), "-9000000000");
  EXPECT_EQ(ToString(uint32_t(4294967295u)), "4294967295");
  EXPECT_EQ(ToString(uint64_t(18446744073709551615ull)), "18446744073709551615");
}

TEST(TextHelpersTest, FloatToStringUsesFixedDecimals)
{
  EXPECT_EQ(FloatToString(2.5f, 2), "2.50");
  // The tie at 2.5 goes to the even digit.
  EXPECT_EQ(FloatToString(2.5f, 0), "2");
  EXPECT_EQ(FloatToString(-0.125f, 3), "-0.125");
  // 39 digits, the point and one decimal make 41.
  EXPECT_EQ(FloatToString(std::numeric_limits<float>::max(), 1).size(), 41u);
}

TEST(TextHelpersTest, FloatToShortString)
{
  struct Case
  {
    float value;
    const char* text;
  };
  // 12345.678 is shortened to six significant digits, while its negative keeps three decimals.
  // 0.0004 rounds to zero at three decimals, and 999.9999 rounds up to 1000.
  const Case cases[] = {
    {12.5f, "12.5"},        {2000.0f, "2000"},     {12345.678f, "12345.7"}, {123456.7f, "123457"},
    {0.0004f, "0"},         {-12345.678f, "-12345.678"}, {0.0f, "0"},       {999.9999f, "1000"},
    {1000.0f, "1000"},      {1.25f, "1.25"},        {100000.0f, "100000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToShortString(c.value), c.text) << c.value;
  EXPECT_EQ(FloatToShortString(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(FloatToShortString(std::nanf("")), "nan");
}

TEST(TextHelpersTest, FloatToTrimmedStringDropsTrailingZerosAndPoint)
{
  struct Case
  {
    float value;
    unsigned decimals;
    const char* text;
  };
  // Only zeros behind a point are dropped, so 10 with no decimals stays "10".
  const Case cases[] = {
    {2.5f, 2, "2.5"}, {3.0f, 2, "3"},    {0.0f, 2, "0"},      {1.0f, 1, "1"},   {2.25f, 2, "2.25"},
    {10.0f, 0, "10"}, {100.0f, 1, "100"}, {-1.5f, 2, "-1.5"}, {0.004f, 2, "0"}, {0.14f, 1, "0.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToTrimmedString(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(TextHelpersTest, ToHexStringGivesEightLowerCaseDigits)
{
  EXPECT_EQ(ToHexString(255), "000000ff");
  EXPECT_EQ(ToHexString(0), "00000000");
  EXPECT_EQ(ToHexString(0xFFFFFFFFu), "ffffffff");
  EXPECT_EQ(ToHexString(0x80A0B0C0u), "80a0b0c0");
}

TEST(TextHelpersTest, Durations)
{
  struct Case
  {
    unsigned seconds;
    const char* text;
  };
  const Case shortCases[] = {
    {0, "0s"}, {59, "59s"}, {60, "1m00s"}, {65, "1m05s"}, {70, "1m10s"}, {600, "10m00s"}, {610, "10m10s"},
  };
  for (const Case& c : shortCases)
    EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
  // Seconds are cut off, not rounded: 3599 gives "59m". Hours are not turned into days, so 90000 /
  // 3600 gives 25h.
  const Case longCases[] = {
    {0, "0m"}, {59, "0m"}, {3599, "59m"}, {3600, "1h00m"}, {3900, "1h05m"}, {4200, "1h10m"}, {90000, "25h00m"},
  };
  for (const Case& c : longCases)
    EXPECT_EQ(FormatDurationLong(c.seconds), c.text) << c.seconds;
}

TEST(TextHelpersTest, FileExistsOnlyForReadableFiles)
{
  TempFolder folder;
  folder.Write("present.txt", "x");
  folder.Write("sub/inner.txt", "y");
  // Opening a pipe for reading normally blocks until a writer appears, so a plain open would hang
  // this test.
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  EXPECT_TRUE(FileExists(folder.File("present.txt")));
  EXPECT_TRUE(FileExists(folder.File("sub/inner.txt")));
  EXPECT_FALSE(FileExists(folder.File("absent.txt")));
  EXPECT_FALSE(FileExists(folder.File("sub")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExists(folder.File("pipe"))); // opened without waiting for a writer
}
