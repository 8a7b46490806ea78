/*
 * Checks the arithmetic behind the grass with tables of inputs and expected results: when grass is
 * on, how the wind sways it, how its clock wraps and how far it reaches. Those functions are
 * static and need no device. The last test builds a Grass object, whose material lookup depends on
 * the global material manager being set first.
 */
#include "Client/Sky/Grass.h"

#include "Platform/Gfx/GfxDescs.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(GrassTest, GrassNeedsARangeOfThirtyAndAFeatureLevelAbove10_0)
{
  // Both limits have to hold: a range of 30 is enough while 29.9 is not, and level 10_0 itself is
  // too low. A NaN compares false with 30, so it must switch the grass off.
  const struct
  {
    float mRange;
    int mFeatureLevel;
    bool mEnabled;
  } cases[] = {{29.9f, eFeatureLevel11_0, false}, {30.0f, eFeatureLevel11_0, true}, {30.0f, eFeatureLevel10_1, true},
               {30.0f, eFeatureLevel10_0, false}, {300.0f, eFeatureLevel9_1, false}, {1e9f, eFeatureLevel11_0, true},
               {-60.0f, eFeatureLevel11_0, false}, {std::nanf(""), eFeatureLevel11_0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(Grass::IsEnabledFor(c.mRange, c.mFeatureLevel), c.mEnabled) << c.mRange << " at " << c.mFeatureLevel;
}

TEST(GrassTest, TheWindIsStillWhileTheNoiseIsAtMostNineTenths)
{
  const Fpt3 up(0.1f, 0.2f, 0.97f);
  // The strength is the noise less 0.9, but not below zero: 1.4 gives 0.5, and 0.9 still gives 0.
  // It scales both sine rows too, so the three wind rows are zero together.
  const struct
  {
    float mTime, mNoise, mStrength;
  } cases[] = {{0.1f, 0.0f, 0.0f}, {3.0f, 0.5f, 0.0f}, {7.0f, 0.9f, 0.0f}, {0.1f, 1.4f, 0.5f}, {2.0f, 2.4f, 1.5f}};
  for (const auto& c : cases)
  {
    const GrassWindBlock block = Grass::MakeWindBlock(c.mTime, c.mNoise, up);
    const float expected[4][4] = {{0, c.mStrength, 0, 0},
                                  {0, 0.4f * c.mStrength * std::sin(12.0f * c.mTime), 0, 0},
                                  {0, 0.4f * c.mStrength * std::sin(9.0f * c.mTime), 0, 0},
                                  {up.mX, up.mY, up.mZ, 0}};
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_NEAR(block.mRows[row][column], expected[row][column], 1e-5f)
          << "noise " << c.mNoise << " row " << row << " column " << column;
  }
}

TEST(GrassTest, TheGrassTimeRestartsOncePastTenThousandSecondsAndPicksItsNoiseSample)
{
  EXPECT_FLOAT_EQ(Grass::Advance(9999.5f, 0.25f), 9999.75f);
  // The sum 10000.1 is past the limit, so the clock returns to exactly 0 and the extra 0.1 is
  // dropped. A time of 10000 itself is still kept.
  EXPECT_EQ(Grass::Advance(9999.9f, 0.2f), 0.0f);
  EXPECT_EQ(Grass::Advance(10000.0f, 0.0f), 10000.0f);
  // The index runs at sixty samples a second and wraps at 2048: 40 seconds give 2400 - 2048 = 352.
  // A negative time must wrap upwards, so -60 becomes 1988.
  const struct
  {
    float mTime;
    int mIndex;
  } cases[] = {{0.0f, 0}, {1.0f, 60}, {40.0f, 352}, {10000.0f, 1984}, {-1.0f, 1988}};
  for (const auto& c : cases)
    EXPECT_EQ(Grass::NoiseIndex(c.mTime), c.mIndex) << c.mTime;
}

TEST(GrassTest, TheRangeDefineIsWrittenAsAStreamWritesAFloat)
{
  const struct
  {
    float mRange;
    const char* mText;
  } cases[] = {{60.0f, "60"}, {62.5f, "62.5"}, {30.0f, "30"}, {1e9f, "1e+09"}, {123.456f, "123.456"}};
  for (const auto& c : cases)
    EXPECT_EQ(Grass::RangeText(c.mRange), c.mText);
}

TEST(GrassTest, GrassReachesNoFartherThanTheTerrainIsDrawn)
{
  const struct
  {
    float mRange, mViewingRange, mReach;
  } cases[] = {{60.0f, 500.0f, 60.0f}, {1e9f, 500.0f, 500.0f}, {500.0f, 500.0f, 500.0f}, {30.0f, 50.0f, 30.0f}};
  for (const auto& c : cases)
    EXPECT_EQ(Grass::Reach(c.mRange, c.mViewingRange), c.mReach) << c.mRange << " within " << c.mViewingRange;
}

TEST(GrassTest, TheRangeBoxHalvesToCellsAndNeverReachesBeyondTheWorld)
{
  // Lengths are halved into cells: y is -3.2 / 2 = -1.6, rounded down to -2, and 30 cells either
  // way give -32 and 28. The half-width stops at 16384, the centre at 500000000 on either side,
  // and NaN counts as 0, because converting such floats straight to int would be undefined.
  const struct
  {
    Fpt3 mPosition;
    float mRange;
    Ipt3 mLow, mHigh;
  } cases[] = {
    {Fpt3(100.7f, -3.2f, 10.0f), 60.0f, Ipt3(20, -32, -25), Ipt3(80, 28, 35)},
    {Fpt3(0, 0, 0), 1e9f, Ipt3(-16384, -16384, -16384), Ipt3(16384, 16384, 16384)},
    {Fpt3(std::nanf(""), 1e30f, -1e30f), 30.0f, Ipt3(-15, 499999985, -500000015), Ipt3(15, 500000015, -499999985)},
  };
  for (const auto& c : cases)
  {
    Ipt3 low, high;
    Grass::RangeBox(c.mPosition, c.mRange, low, high);
    EXPECT_EQ(low, c.mLow) << c.mPosition.mX << " range " << c.mRange;
    EXPECT_EQ(high, c.mHigh) << c.mPosition.mX << " range " << c.mRange;
  }
}

TEST(GrassTest, AMissingGrassMaterialIsSkippedWithOneLogLine)
{
  // Ids follow the order of adding, starting at 0, and -1 stands for a missing name.
  const struct
  {
    std::vector<const char*> mNames;
    int32_t mGrass, mSparse;
    const char* mLogged;
  } cases[] = {{{"Air", "Stone", "Grass", "Sparse Grass"}, 2, 3, nullptr},
               {{"Air", "Grass"}, 1, -1, "No material named Sparse Grass: no grass grows on it"},
               {{"Air", "Sparse Grass"}, -1, 1, "No material named Grass: no grass grows on it"},
               {{"Air"}, -1, -1, "No material named Grass or Sparse Grass: no grass grows on it"}};
  for (const auto& c : cases)
  {
    LogCapture log;
    MaterialManager materials;
    for (const char* name : c.mNames)
    {
      auto* material = new MaterialData();
      material->mEditorName = name;
      materials.AddMaterial(material);
    }
    gMaterials = &materials;
    SettingsFile settings;
    Grass grass(settings);
    for (int call = 0; call < 3; ++call)
    {
      const GrassTufts::Materials found = grass.FindMaterials();
      EXPECT_EQ(found.mGrass, c.mGrass) << c.mNames.size();
      EXPECT_EQ(found.mSparseGrass, c.mSparse) << c.mNames.size();
    }
    // The manager lives for one loop pass, so the global must not keep pointing at it.
    gMaterials = nullptr;
    EXPECT_EQ(log.Count("No material named"), c.mLogged ? 1u : 0u);
    if (c.mLogged)
    {
      EXPECT_TRUE(log.Contains(c.mLogged)) << log.Text();
    }
  }
}
