/*
 * Looks up the rain rate at single steps and compares it exactly with a table, using neighbouring
 * steps such as 1000 and 1001 so that a boundary moved by one step fails.
 */
#include "Pluvane/Simulation/RainSchedule.h"

#include <gtest/gtest.h>

namespace
{
struct RainCase
{
  uint32_t mStep;
  float mRate;
};

// The ends of every stretch of the schedule.
const RainCase kRainCases[] = {
  {0, 5e-6f},    {1000, 5e-6f},  {1001, 2e-6f},  {1200, 2e-6f},  {1201, 0.0f},    {1400, 0.0f},
  {1401, 2e-6f}, {1600, 2e-6f},  {1601, -1e-6f}, {1999, -1e-6f}, {2000, 2e-6f},   {4000, 2e-6f},
  {4001, 0.0f},  {5500, 0.0f},   {5501, -1e-5f}, {6000, -1e-5f}, {3999, -1e-6f},  {3000, 2e-6f},
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// parameter instead of dumping its bytes.
void PrintTo(const RainCase& rain, std::ostream* out)
{
  *out << "step " << rain.mStep;
}

class RainScheduleTest : public testing::TestWithParam<RainCase>
{
};
} // namespace

TEST_P(RainScheduleTest, GivesTheRateOfTheStretchTheStepLiesIn)
{
  EXPECT_EQ(Pluvane::RainRate(GetParam().mStep), GetParam().mRate) << "step " << GetParam().mStep;
}

INSTANTIATE_TEST_SUITE_P(Steps, RainScheduleTest, testing::ValuesIn(kRainCases),
                         [](const testing::TestParamInfo<RainCase>& info) { return std::to_string(info.param.mStep); });
