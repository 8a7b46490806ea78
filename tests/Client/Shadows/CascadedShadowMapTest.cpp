// Which cascades each frame refreshes, how far each reaches, what the shadow resolution setting
// becomes, and the fit of a cascade to the camera.

#include "Client/Render/Frustum.h"
#include "Client/Shadows/ShadowShader.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The cascades refreshed in each of the first `frames` frames, as strings of their indices.
std::vector<std::string> Refreshes(int mode, int frames)
{
  ShadowShader shader;
  CascadedShadowMap map;
  map.Configure(shader, shader.mSettings, mode);
  std::vector<std::string> out;
  for (int frame = 0; frame < frames; ++frame)
  {
    map.SelectRefresh();
    std::string refreshed;
    for (int i = 0; i < 4; ++i)
      if (map.mRefresh[i])
        refreshed += char('0' + i);
    out.push_back(refreshed);
  }
  return out;
}

// The sun straight above, or behind the camera with the light's x along a diagonal of the view.
enum class Sun
{
  eAbove,
  eBehindAslant,
};

// A camera at the position looking along +y (or -y), and the sun.
void PlaceCamera(ShadowShader& shader, Fpt3 position = Fpt3(), float facing = 1.0f, Sun at = Sun::eAbove)
{
  Matrix camera;
  camera.mRight = Fpt3(facing, 0, 0);
  camera.mUp = Fpt3(0, 0, 1);
  camera.mForward = Fpt3(0, facing, 0);
  camera.mPos = position;
  shader.mCameraView = Matrix::InvertRigid(camera);
  shader.mCameraProjection = Matrix::Perspective(1.0f, 16.0f / 9.0f, 0.5f, 3000.0f);
  Matrix sun;
  sun.mRight = Fpt3(1, 0, 0);
  sun.mUp = Fpt3(0, 1, 0);
  sun.mForward = Fpt3(0, 0, -1);
  if (at == Sun::eBehindAslant)
  {
    const float half = std::sqrt(0.5f);
    sun.mRight = Fpt3(half, 0, half);
    sun.mUp = Fpt3(-half, 0, half);
    sun.mForward = Fpt3(0, 1, 0);
  }
  shader.mLightView = Matrix::InvertRigid(sun);
}

// A map fitted for the camera of PlaceCamera, atlas tiles of 2048.
class CascadeFit : public testing::Test
{
protected:
  CascadeFit()
  {
    PlaceCamera(shader);
    map.Configure(shader, shader.mSettings, 0);
    map.mCurrentResolution = 2048;
    inverseView = shader.mCameraView;
    inverseView.Invert();
  }

  ShadowShader shader;
  CascadedShadowMap map;
  Matrix inverseView;
};
} // namespace

TEST(CascadedShadowMapTest, UpdateModesRefreshTheirCascades)
{
  // The first frame refreshes everything; cascade 0 is refreshed every frame.
  EXPECT_EQ(Refreshes(0, 3), (std::vector<std::string>{"0123", "0123", "0123"}));
  EXPECT_EQ(Refreshes(1, 5), (std::vector<std::string>{"0123", "012", "03", "012", "03"}));
  EXPECT_EQ(Refreshes(2, 7), (std::vector<std::string>{"0123", "0", "01", "02", "03", "0", "0"}));
  EXPECT_EQ(Refreshes(3, 9), (std::vector<std::string>{"0123", "01", "02", "0", "0", "01", "02", "03", "01"}));
  // An unknown mode keeps the flags as they are.
  EXPECT_EQ(Refreshes(9, 2), (std::vector<std::string>{"0123", "0123"}));
}


TEST_F(CascadeFit, FarDistancesAtAViewingRangeOf500)
{
  for (int i = 0; i < 4; ++i)
    map.FitCascade(i, 500.0f, Fpt3(), inverseView);
  EXPECT_FLOAT_EQ(map.mFar[0], 7.5f);
  EXPECT_FLOAT_EQ(map.mFar[1], 20.0f);
  EXPECT_FLOAT_EQ(map.mFar[2], 75.0f);
  EXPECT_FLOAT_EQ(map.mFar[3], 500.0f);
  // Each projection maps its depth range forwards (near below far).
  for (int i = 0; i < 4; ++i)
    EXPECT_GT(map.mProjections[i].mForward.mZ, 0.0f) << i;
}

TEST_F(CascadeFit, ACascadeThatKeepsNothingOfTheSceneKeepsItsProjection)
{
  map.FitCascade(0, 500.0f, Fpt3(), inverseView);
  const Matrix kept = map.mProjections[0];
  // The scene box is centred far from the camera's slice: nothing of it lies over the slice.
  map.FitCascade(0, 500.0f, Fpt3(100000.0f, 0.0f, 0.0f), inverseView);
  EXPECT_EQ(std::memcmp(&kept, &map.mProjections[0], sizeof(Matrix)), 0);
}

// The far cascade's square reaches behind the camera; its casters are culled to the slice ahead
// (and a margin), and a cube that shadows the slice is still drawn.
TEST_F(CascadeFit, CastersAreCulledToTheSliceTheCascadeShadows)
{
  for (int i = 0; i < 4; ++i)
  {
    map.FitCascade(i, 500.0f, Fpt3(), inverseView);
    map.mViews[i] = shader.mLightView;
  }
  Frustum square, casters;
  square.ConstructFromMatrix(map.mProjections[3], map.mViews[3]);
  casters.ConstructFromMatrix(map.mCasterProjections[3], map.mViews[3]);
  struct Case
  {
    const char* mWhere;
    Fpt3 mCentre;
    bool mInSquare;
    bool mCasts;
  };
  const Case cases[] = {
    {"ahead, on the ground", Fpt3(0, 200, -10), true, true},
    {"beside the eye", Fpt3(0, 0, -10), true, true},
    {"behind the eye", Fpt3(0, -200, -10), true, false},
    {"ahead, far above the ground", Fpt3(0, 300, 200), true, true},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(square.CheckCube(c.mCentre.mX, c.mCentre.mY, c.mCentre.mZ, 8.0f), c.mInSquare) << c.mWhere;
    EXPECT_EQ(casters.CheckCube(c.mCentre.mX, c.mCentre.mY, c.mCentre.mZ, 8.0f), c.mCasts) << c.mWhere;
  }
  // Each cascade's caster volume lies within its square.
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_GE(map.mCasterProjections[i].mRight.mX, map.mProjections[i].mRight.mX) << i;
    EXPECT_GE(map.mCasterProjections[i].mUp.mY, map.mProjections[i].mUp.mY) << i;
  }
}

// A cascade kept from an earlier frame is drawn again once the view leaves the casters drawn then.
TEST_F(CascadeFit, KeptCascadeIsRefreshedWhenTheViewLeavesItsCasters)
{
  struct Case
  {
    const char* mView;
    Fpt3 mPosition;
    float mFacing;
    Sun mSun;
    bool mRefreshed;
  };
  const Case cases[] = {
    {"unchanged", Fpt3(), 1.0f, Sun::eAbove, false},
    // The slice is wider than the cascade's square along the light's x.
    {"unchanged, the sun aslant", Fpt3(), 1.0f, Sun::eBehindAslant, false},
    {"a step ahead", Fpt3(0, 2, 0), 1.0f, Sun::eAbove, false},
    {"turned round", Fpt3(), -1.0f, Sun::eAbove, true},
    {"far to the side", Fpt3(400, 0, 0), 1.0f, Sun::eAbove, true},
  };
  for (const Case& c : cases)
  {
    PlaceCamera(shader, Fpt3(), 1.0f, c.mSun);
    CascadedShadowMap kept;
    kept.Configure(shader, shader.mSettings, 2);
    kept.mCurrentResolution = 2048;
    for (int i = 0; i < 4; ++i)
    {
      kept.FitCascade(i, 500.0f, Fpt3(), inverseView);
      kept.mViews[i] = shader.mLightView;
    }
    PlaceCamera(shader, c.mPosition, c.mFacing, c.mSun);
    Matrix moved = shader.mCameraView;
    moved.Invert();
    kept.mRefresh = {true, false, false, false, false, false, false, false};
    kept.RefreshWhereCastersMissing(moved);
    EXPECT_EQ(kept.mRefresh[3], c.mRefreshed) << c.mView;
  }
}

TEST(CascadedShadowMapTest, ShadowResolutionSetting)
{
  struct Case
  {
    int32_t mSetting;
    int mFeatureLevel;
    int32_t mResolution;
  };
  const Case cases[] = {{4096, eFeatureLevel10_1, 2048}, {4096, eFeatureLevel11_0, 4096}, {0, eFeatureLevel11_0, 2048},
                        {1, eFeatureLevel11_0, 2048},    {512, eFeatureLevel10_0, 512},   {100000, eFeatureLevel11_0, 4096}};
  LogCapture log;
  for (const Case& c : cases)
    EXPECT_EQ(ShadowSettings::Resolution(c.mSetting, c.mFeatureLevel, 16384, 4), c.mResolution) << c.mSetting;
  EXPECT_TRUE(log.Contains("Shadow Resolution 100000")) << log.Text();
}
