/*
 * Checks how a software renderer's name makes SoftwareRendererProfile lighten costly graphics
 * settings. Each table row fills a SettingsFile with the shipped values and its own changes, then
 * compares the answer of Applies, the count returned by Apply, the resulting settings and the log.
 * A separate test pins the full wording of the log line.
 */
#include "Client/Render/SoftwareRendererProfile.h"

#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace SoftwareRendererProfileTests
{

namespace
{
using Values = std::vector<std::pair<std::string, std::string>>;

// The shipped values of the settings the profile touches.
const Values kShipped = {{"Viewing Range", "512"},     {"Viewing Range Flora", "192"},
                         {"Viewing Range Grass", "60"}, {"Shadow Resolution", "1024"},
                         {"Shadow Update Frequency", "1"}, {"Cloud Resolution", "2"}};

// One row of the parameterised test. mName also becomes part of the test's name, so it must be
// unique and hold only letters and digits.
struct ProfileCase
{
  const char* mName;
  const char* mRenderer;
  Values mChanged;  // over the shipped values
  Values mExpected; // every profiled setting afterwards
  // What Apply must return: the number of settings it changed, not the number it looked at.
  int mLowered;
  bool mApplies; // and so the lighter shadow filter
};

// Must stay below kShipped, which some rows copy during initialisation. Lighter means a smaller
// number for the ranges and the shadow resolution, but a larger one for the update frequency and
// the cloud resolution. So ValuesAlreadyLighterStay keeps 150 against 256, 3 against 2 and 8
// against 4, and counts only the other three settings. A value that is not a number, such as
// "far", ends at the light value and is counted.
const ProfileCase kCases[] = {
  {"GraphicsCardKeepsTheShippedValues", "AMD Radeon RX 6600 (radeonsi, navi23)", {}, kShipped, 0, false},
  {"LlvmpipeLowersEachCostlySetting",
   "llvmpipe (LLVM 15.0.6, 256 bits)",
   {},
   {{"Viewing Range", "256"},
    {"Viewing Range Flora", "128"},
    {"Viewing Range Grass", "0"},
    {"Shadow Resolution", "512"},
    {"Shadow Update Frequency", "2"},
    {"Cloud Resolution", "4"}},
   6,
   true},
  {"FullQualityKeepsTheShippedValues",
   "llvmpipe (LLVM 15.0.6, 256 bits)",
   {{"Full Quality On Software Renderer", "True"}},
   kShipped,
   0,
   false},
  {"ValuesAlreadyLighterStay",
   "softpipe",
   {{"Viewing Range", "150"}, {"Shadow Update Frequency", "3"}, {"Cloud Resolution", "8"},
    {"Full Quality On Software Renderer", "False"}},
   {{"Viewing Range", "150"},
    {"Viewing Range Flora", "128"},
    {"Viewing Range Grass", "0"},
    {"Shadow Resolution", "512"},
    {"Shadow Update Frequency", "3"},
    {"Cloud Resolution", "8"}},
   3,
   true},
  {"BrokenValuesStartLight",
   "llvmpipe",
   {{"Cloud Resolution", "fine"}, {"Viewing Range", "far"}},
   {{"Viewing Range", "256"},
    {"Viewing Range Flora", "128"},
    {"Viewing Range Grass", "0"},
    {"Shadow Resolution", "512"},
    {"Shadow Update Frequency", "2"},
    {"Cloud Resolution", "4"}},
   6,
   true},
  {"EverySettingAlreadyLighterStillFiltersShadowsLighter",
   "llvmpipe",
   {{"Viewing Range", "128"}, {"Viewing Range Flora", "64"}, {"Viewing Range Grass", "0"},
    {"Shadow Resolution", "512"}, {"Shadow Update Frequency", "3"}, {"Cloud Resolution", "8"}},
   {{"Viewing Range", "128"},
    {"Viewing Range Flora", "64"},
    {"Viewing Range Grass", "0"},
    {"Shadow Resolution", "512"},
    {"Shadow Update Frequency", "3"},
    {"Cloud Resolution", "8"}},
   0,
   true},
};

// GoogleTest finds this by its name and parameter type, and prints the row's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const ProfileCase& c, std::ostream* out)
{
  *out << c.mName;
}

class SoftwareRendererProfileTest : public testing::TestWithParam<ProfileCase>
{
};
} // namespace

TEST_P(SoftwareRendererProfileTest, LowersOnlyWhatCostsTooMuchOnASoftwareRenderer)
{
  LogCapture log;
  const ProfileCase& c = GetParam();
  Values values = kShipped;
  // The changes come after the shipped values, so for a repeated key the later SetString has the
  // last word.
  values.insert(values.end(), c.mChanged.begin(), c.mChanged.end());
  SettingsFile settings;
  for (const auto& [key, value] : values)
    if (!value.empty())
      settings.SetString(key, value);
  // Asked before Apply, while the settings are still as the row describes them.
  EXPECT_EQ(SoftwareRendererProfile::Applies(settings, c.mRenderer), c.mApplies);
  EXPECT_EQ(SoftwareRendererProfile::Apply(settings, c.mRenderer), c.mLowered);
  for (const auto& [key, value] : c.mExpected)
  {
    // Starts at -1, which no row expects, so a setting that cannot be read fails the comparison
    // too. Comparing as numbers leaves the way Apply writes them open.
    float expected = std::stof(value), actual = -1.0f;
    EXPECT_TRUE(settings.GetFloatEx(key, actual)) << key;
    EXPECT_FLOAT_EQ(actual, expected) << key;
  }
  // Tied to mApplies and not to mLowered: the last row changes no setting, yet the line must
  // appear because the shadow filter still gets lighter.
  const bool logged = log.Contains("Software renderer " + std::string(c.mRenderer) + ": lighter settings ");
  EXPECT_EQ(logged, c.mApplies) << log.Text();
  if (logged)
  {
    EXPECT_TRUE(log.Contains("the sun's shadow filtered with one tap; set Full Quality On Software Renderer=True to "
                             "keep full quality"))
      << log.Text();
  }
}

TEST(SoftwareRendererProfileLogTest, TheLineNamesEachValueWithWhatItWas)
{
  LogCapture log;
  SettingsFile settings;
  for (const auto& [key, value] : kShipped)
    settings.SetString(key, value);
  // Already at the light value, so the expected line names the five other settings and leaves this
  // one out.
  settings.SetString("Viewing Range Grass", "0");
  SoftwareRendererProfile::Apply(settings, "llvmpipe");
  EXPECT_TRUE(log.Contains("Software renderer llvmpipe: lighter settings Viewing Range 256 (was 512), Viewing Range "
                           "Flora 128 (was 192), Shadow Resolution 512 (was 1024), Shadow Update Frequency 2 (was 1), "
                           "Cloud Resolution 4 (was 2), the sun's shadow filtered with one tap; set Full Quality On "
                           "Software Renderer=True to keep full quality\n"))
    << log.Text();
}

// The generator replaces the default numeric suffix with the row's name, so a failing case can be
// recognised and filtered by it.
INSTANTIATE_TEST_SUITE_P(Renderers, SoftwareRendererProfileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.mName); });

} // namespace SoftwareRendererProfileTests
