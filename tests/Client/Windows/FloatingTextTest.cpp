// Floating texts by their numbers: thrown up, falling back, fading from 1.5 s and gone after 2 s;
// drawn where the camera sees them and not behind it; bad and flooding texts refused.
#include "Client/Windows/FloatingText.h"

#include "Support/HeadlessInterface.h"
#include "Support/LogCapture.h"

#include "Client/Render/SpriteBatch.h"
#include "Shared/Foundation/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numbers>

namespace
{
class FloatingTextTest : public testing::Test
{
protected:
  FloatingTextTest()
  {
    mInterface.mFonts.mFloatingFont = mInterface.mFont.get();
    mTexts = std::make_unique<FloatingText>();
  }

  void Update(float dt) { mTexts->Update(dt, Matrix(), mProjection); }
  uint32_t DrawnQuads() { return mTexts->Text().Batch().QuadCount(); }

  LogCapture mLog;
  HeadlessInterface mInterface;
  std::unique_ptr<FloatingText> mTexts;
  Matrix mProjection = Matrix::Perspective(std::numbers::pi_v<float> / 3, 16.0f / 9.0f, 0.1f, 1000.0f);
};
} // namespace

// A text added without velocity rises (5 up plus up to 2.5 jitter), falls back under gravity, is
// still there at 2 s and gone in the next frame.
TEST_F(FloatingTextTest, ATextRisesFallsBackAndEndsAfterTwoSeconds)
{
  mTexts->Add("12", Fpt3(0, 0, 0), Fpt3());
  ASSERT_EQ(mTexts->Labels().size(), 1u);
  const Fpt3 thrown = mTexts->Labels()[0].mVelocity;
  for (float v : {thrown.mX, thrown.mY})
  {
    EXPECT_GE(v, -2.5f);
    EXPECT_LE(v, 2.5f);
  }
  EXPECT_GE(thrown.mZ, 2.5f);
  EXPECT_LE(thrown.mZ, 7.5f);
  float highest = 0.0f;
  // Frames of 1/16 s, 32 of them to 2 s exactly.
  for (int frame = 0; frame < 32; ++frame)
  {
    Update(0.0625f);
    ASSERT_EQ(mTexts->Labels().size(), 1u) << "frame " << frame;
    highest = std::max(highest, mTexts->Labels()[0].mPosition.mZ);
  }
  EXPECT_GT(highest, 0.2f) << "it rose";
  EXPECT_LT(mTexts->Labels()[0].mPosition.mZ, highest - 2.0f) << "and fell back";
  EXPECT_LT(mTexts->Labels()[0].mVelocity.mZ, 0.0f);
  Update(0.0625f);
  EXPECT_TRUE(mTexts->Labels().empty());
}

TEST_F(FloatingTextTest, TheAlphaIsFullUntilOneAndAHalfSecondsThenFades)
{
  struct Case
  {
    float mAge;
    float mAlpha;
  };
  for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, 1.0f}, Case{1.5f, 1.0f}, Case{1.75f, 0.5f}, Case{2.0f, 0.0f}})
    EXPECT_FLOAT_EQ(FloatingText::Alpha(c.mAge), c.mAlpha) << c.mAge;
}

// Straight ahead of the camera a text is drawn at the screen's middle; behind the camera it is not
// drawn, yet it ages and ends as any other.
TEST_F(FloatingTextTest, ATextIsDrawnWhereTheCameraSeesItAndNotBehindIt)
{
  mTexts->Add("7", Fpt3(0, 0, 10), Fpt3());
  Update(0.0f);
  ASSERT_GT(DrawnQuads(), 0u);
  const SpriteVertex first = mTexts->Text().Batch().Vertex(0);
  EXPECT_NEAR(first.mX, FloatingText::kHalfWidth, 30.0f);
  EXPECT_NEAR(first.mY, FloatingText::kHalfHeight, 30.0f);

  mTexts = std::make_unique<FloatingText>();
  mTexts->Add("7", Fpt3(0, 0, -10), Fpt3());
  Update(1.0f);
  EXPECT_EQ(DrawnQuads(), 0u);
  ASSERT_EQ(mTexts->Labels().size(), 1u);
  EXPECT_EQ(mTexts->Labels()[0].mAge, 1.0f);
  Update(1.5f);
  EXPECT_TRUE(mTexts->Labels().empty());
}

// A text that is not finite, or one beyond the most that may float at once, is dropped with a log
// line.
TEST_F(FloatingTextTest, BadAndFloodingTextsAreDropped)
{
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  mTexts->Add("bad", Fpt3(0, kNaN, 0), Fpt3());
  mTexts->Add("bad", Fpt3(), Fpt3(0, 0, std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(mTexts->Labels().empty());
  EXPECT_TRUE(mLog.Contains("Dropped a floating text: its position or velocity is not finite"));
  for (size_t i = 0; i < 2 * FloatingText::kMaxLabels; ++i)
    mTexts->Add("+1", Fpt3(0, 0, 10), Fpt3());
  EXPECT_EQ(mTexts->Labels().size(), FloatingText::kMaxLabels);
  EXPECT_TRUE(mLog.Contains("Dropped a floating text: too many texts float already"));
}
