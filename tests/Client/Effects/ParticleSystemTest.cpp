// Particle systems as content scripts make them: their properties, emission, shapes, sheets,
// colour keys, light, and the lifetime of systems and handles.

#include "ParticleFixture.h"

#include <cmath>
#include <cstring>

namespace ParticleSystemTests
{

namespace
{
// Keys that keep a particle white and fully opaque at size 1 over its whole life.
const std::string kWhiteKeys = "p.AddKey(255, 255, 255, 255, 1, 0); p.AddKey(255, 255, 255, 255, 1, 1); ";

// The script returns null as soon as one default differs, so the null check on the result is also
// the test of the defaults. The body has no p.Initialize(), which is why the system must come back
// unstarted and unknown to the manager.
TEST_F(ParticleTest, AScriptReadsTheDefaultsAndSetsEveryProperty)
{
  ParticleSystem* system = Make(R"(
    if (p.mParticleCount != 100 || p.mInitialArea != 0.5 || p.mLifeTime != 1 || p.mLifeTimeRandomness != 1 ||
        p.mSpeedRandomness != 40 || p.mConeAngle != 180 || p.mSizeMin != 0.5 || p.mSizeMax != 1.5 ||
        !p.mOneShot || !p.mLit || p.mProducesLight || !p.mRandomInitialRotation || p.mDirectional ||
        p.mStrech || p.mStrechFactor != 1 || p.mStrechFactorStart != 1 || p.mLightDistance != 50 ||
        p.mLightAttinuation != 0.0001 || p.mAmbientLightingDistance != 1 || p.mTextureSheetX != 1 ||
        p.mTexture != "")
      return null;
    p.mPosition = Fpt3(1, 2, 3);
    p.mAccel = Fpt3(0, -9, 0);
    p.mInitialSpeed = Fpt3(0, 1, 0);
    p.mTexture = "Textures\\Spark.dds";
    p.mTextureSheetX = 4;
    p.mTextureSheetY = 2;
    p.mDrag = 0.5;
    p.mStrech = true;
    p.mLightIntensity = Fpt3(1, 0.5, 0.25);
    p.mLightAttinuation = 0.01;
  )");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->mPosition, Fpt3(1, 2, 3));
  EXPECT_EQ(system->mAccel, Fpt3(0, -9, 0));
  EXPECT_EQ(system->mInitialSpeed, Fpt3(0, 1, 0));
  // The raw string hands both backslashes to the script compiler, which turns them into one, the
  // same single backslash that the C++ literal here stands for.
  EXPECT_EQ(system->mTexture, "Textures\\Spark.dds");
  EXPECT_EQ(system->mTextureSheetX, 4u);
  EXPECT_EQ(system->mTextureSheetY, 2u);
  EXPECT_EQ(system->mDrag, 0.5f);
  EXPECT_TRUE(system->mStrech);
  EXPECT_EQ(system->mLightIntensity, Fpt3(1, 0.5f, 0.25f));
  // 0.01 has no exact binary form, so it is compared with a tolerance, while values such as 0.5
  // and 0.25 are exact and can use EXPECT_EQ.
  EXPECT_FLOAT_EQ(system->mLightAttinuation, 0.01f);
  EXPECT_FALSE(system->IsStarted());
  EXPECT_TRUE(mManager.Systems().empty());
}

// A colour byte c is stored as (c / 256) to the power 2.2, times 256: 255 gives about 253.8 and
// 128 gives about 55.7. Alpha and size are kept as given.
TEST_F(ParticleTest, KeysTurnGammaColoursLinearAndTheAlphaMultipliedFormHalvesThem)
{
  ParticleSystem* system = Make("p.AddKey(255, 0, 128, 200, 2, 0); p.AddAlphaMultipliedKey(255, 0, 0, 128, 1, 1);");
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system->Keys().size(), 2u);
  const ParticleKey& key = system->Keys()[0];
  EXPECT_NEAR(key.mRed, 253.8f, 0.05f);
  EXPECT_EQ(key.mGreen, 0.0f);
  EXPECT_NEAR(key.mBlue, std::pow(0.5f, 2.2f) * 256.0f, 1e-3f);
  EXPECT_EQ(key.mAlpha, 200.0f);
  EXPECT_EQ(key.mSize, 2.0f);
  // The alpha-multiplied form scales the linear colour by alpha / 256, here 128 / 256 = 0.5, so
  // red falls from 253.8 to about 126.9. The alpha itself is still stored as 128.
  EXPECT_NEAR(system->Keys()[1].mRed, key.mRed / 2.0f, 1e-3f);
  EXPECT_EQ(system->Keys()[1].mAlpha, 128.0f);
}

// The one-shot burst is emitted inside Initialize(), so all 50 particles are there before the
// first update. They live between 1 and 1.5 seconds, which takes about fifteen steps of 0.1.
TEST_F(ParticleTest, AOneShotSystemEmitsItsCountAndGoesInTheUpdateAfterItsLastParticleDied)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mParticleCount = 50; p.mLifeTime = 1; p.mLifeTimeRandomness = 0.5; "
                                             "p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Particles().size(), 50u);
  EXPECT_EQ(mManager.LiveParticles(), 50u);
  ASSERT_TRUE(Listed(system));
  int updates = 0;
  // The limit of 100 updates makes a system that never empties fail the checks below instead of
  // hanging the test run.
  while (!system->Particles().empty() && updates < 100)
  {
    EXPECT_TRUE(Listed(system));
    Update(0.1f);
    ++updates;
  }
  EXPECT_TRUE(system->Particles().empty());
  // The update that leaves the system without particles also takes it off the manager's list; no
  // further Update() call is needed in between.
  EXPECT_FALSE(Listed(system));
  EXPECT_TRUE(system->IsFinished());
  EXPECT_EQ(mManager.LiveParticles(), 0u);
  // The script's handle still reaches a harmless, finished system.
  EXPECT_EQ(system->Batch(), nullptr);
  Update(0.1f);
  EXPECT_TRUE(mManager.Systems().empty());
}

// The mean life is 1 + 1 / 2 = 1.5 seconds, so 100 particles are kept up by 100 / 1.5 = 66.6667 a
// second. Unlike a one-shot, a continuous system has nothing to show until the first update.
TEST_F(ParticleTest, AContinuousSystemEmitsTwoThirdsOfItsCountASecondCarryingTheFraction)
{
  ParticleSystem* system =
    Make(kWhiteKeys + "p.mOneShot = false; p.mParticleCount = 100; p.mLifeTime = 1; p.mLifeTimeRandomness = 1; "
                      "p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->Particles().empty());
  EXPECT_NEAR(system->EmissionRate(), 66.6667f, 1e-3f);
  size_t before = 0;
  for (int frame = 0; frame < 60; ++frame)
  {
    Update(kFrame);
    // The difference is unsigned and counts as emission only while nothing dies, which the
    // lifetime of at least one second ensures for these 60 frames.
    const size_t emitted = system->Particles().size() - before;
    // A frame is due 66.6667 / 60 = 1.111 particles. One is emitted and 0.111 carried over, until
    // the carried parts add up to a whole and a frame emits two. Dropping the fraction would give
    // 60 particles in the second instead of 66 with 0.667 left over.
    EXPECT_TRUE(emitted == 1 || emitted == 2) << "frame " << frame << " emitted " << emitted;
    EXPECT_GE(system->EmissionRemainder(), 0.0f);
    EXPECT_LT(system->EmissionRemainder(), 1.0f);
    before = system->Particles().size();
  }
  // No particle lives less than a second, so every one emitted is still there.
  EXPECT_NEAR(float(system->Particles().size()) + system->EmissionRemainder(), 66.6667f, 0.01f);
}

// 60 particles over a fixed life of 0.5 seconds make 120 a second, or about 2 a frame.
TEST_F(ParticleTest, DisableStopsEmissionWhileTheParticlesLiveOnAndEnableResumesIt)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mOneShot = false; p.mParticleCount = 60; p.mLifeTime = 0.5; "
                                             "p.mLifeTimeRandomness = 0; p.Initialize();");
  ASSERT_NE(system, nullptr);
  for (int frame = 0; frame < 10; ++frame)
    Update(kFrame);
  const size_t alive = system->Particles().size();
  ASSERT_GT(alive, 0u);
  system->Disable();
  Update(kFrame);
  // Eleven frames are about 0.18 seconds, less than the 0.5 second life, so no particle can have
  // died yet. An equal count therefore proves that nothing was emitted.
  EXPECT_EQ(system->Particles().size(), alive);
  for (int frame = 0; frame < 60 && !system->Particles().empty(); ++frame)
    Update(kFrame);
  EXPECT_TRUE(system->Particles().empty());
  // An empty continuous system stays listed, since it may be enabled again; a one-shot system
  // would have been removed at this point.
  EXPECT_TRUE(Listed(system));
  system->Enable();
  // At 120 a second this step is worth about 12 particles.
  Update(0.1f);
  EXPECT_GT(system->Particles().size(), 0u);
}

// Finish() works by turning the system into a one-shot, which goes once it is empty. Nothing has
// been emitted before the first update, so that update already removes it.
TEST_F(ParticleTest, FinishEndsAContinuousSystemOnceItsParticlesAreGone)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mOneShot = false; p.mParticleCount = 60; p.mLifeTime = 0.2; "
                                             "p.mLifeTimeRandomness = 0; p.Initialize(); p.Finish();");
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->mOneShot);
  Update(kFrame);
  EXPECT_FALSE(Listed(system));
}

// With an angle of 0 the direction is exactly the cone's axis, leaving x and y at zero. The speed
// is mSpeedMin plus up to mSpeedRandomness, so z lies between 3 and 3 + 2 = 5.
TEST_F(ParticleTest, AConeOfZeroDegreesSendsEveryParticleAlongPlusZ)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mConeProjector = true; p.mConeAngle = 0; p.mSpeedMin = 3; "
                                             "p.mSpeedRandomness = 2; p.mInitialArea = 0; p.Initialize();");
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system->Particles().size(), 100u);
  for (const Particle& particle : system->Particles())
  {
    EXPECT_FLOAT_EQ(particle.mVelocity.mX, 0.0f);
    EXPECT_FLOAT_EQ(particle.mVelocity.mY, 0.0f);
    EXPECT_GE(particle.mVelocity.mZ, 3.0f);
    EXPECT_LE(particle.mVelocity.mZ, 5.0f);
  }
}

// An even spread puts about 500 of 1000 particles above the plane, with a standard deviation near
// 16, so 400 to 600 is a wide margin. The fixture seeds Random with 1, so the draw does not change
// from run to run.
TEST_F(ParticleTest, WithoutAConeDirectionsSpreadOverTheWholeSphere)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mSpeedMin = 1; p.mSpeedRandomness = 0; p.mInitialArea = 0; "
                                             "p.mParticleCount = 1000; p.Initialize();");
  ASSERT_NE(system, nullptr);
  int up = 0;
  for (const Particle& particle : system->Particles())
  {
    EXPECT_NEAR(particle.mVelocity.Length(), 1.0f, 1e-4f);
    up += particle.mVelocity.mZ > 0.0f;
  }
  EXPECT_GT(up, 400);
  EXPECT_LT(up, 600);
}

struct AreaCase
{
  float mArea;
};

class ParticleAreaTest : public ParticleTest, public testing::WithParamInterface<AreaCase>
{
};

// The particles lie on the surface of the sphere and not inside it, so the distance is compared
// with the radius itself. No update runs and the speed is zero, so these are the starting
// positions.
TEST_P(ParticleAreaTest, ParticlesStartOnASphereOfTheSpawnRadius)
{
  const float area = GetParam().mArea;
  ParticleSystem* system = Make(kWhiteKeys + "p.mPosition = Fpt3(10, 20, 30); p.mSpeedMin = 0; "
                                             "p.mSpeedRandomness = 0; p.mInitialArea = " +
                                std::to_string(area) + "; p.Initialize();");
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system->Particles().size(), 100u);
  for (const Particle& particle : system->Particles())
    EXPECT_NEAR((particle.mPosition - Fpt3(10, 20, 30)).Length(), area, 1e-4f);
}

// Radius 0 is the edge case in which all the particles start at mPosition itself.
INSTANTIATE_TEST_SUITE_P(Radii, ParticleAreaTest, testing::Values(AreaCase{0.0f}, AreaCase{2.0f}));

// Cells run down a column before moving to the next. With 2 rows, cell 5 is column 5 / 2 = 2 and
// row 5 % 2 = 1, so u spans 2 / 4 to 3 / 4 and v spans 1 / 2 to 1. Its corners are listed
// right-bottom, right-top, left-bottom, left-top.
TEST_F(ParticleTest, ASheetOfFourByTwoGivesEightCellsColumnMajor)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mTextureSheetX = 4; p.mTextureSheetY = 2; p.Initialize();");
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system->Cells().size(), 8u);
  const SheetCell expected{{{0.75f, 1.0f}, {0.75f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.5f}}};
  EXPECT_EQ(system->Cells()[5], expected);
  for (const Particle& particle : system->Particles())
    EXPECT_LT(particle.mCell, 8u);
  // The quad of a particle carries its cell's corners.
  Update(kFrame);
  const Particle& first = system->Particles()[0];
  // The corner order of a cell has to match the vertex order of the quad, or the picture would
  // appear mirrored or twisted. The first four vertices belong to the first particle.
  for (uint32_t v = 0; v < 4; ++v)
  {
    EXPECT_EQ(Vertex(*system, v).mU, system->Cells()[first.mCell][v][0]);
    EXPECT_EQ(Vertex(*system, v).mV, system->Cells()[first.mCell][v][1]);
  }
}

// Spread in speed, spawn area, size and rotation is switched off, so the single quad is centred on
// the origin and its corners can be compared exactly.
TEST_F(ParticleTest, APartFadesLinearlyToAlphaByte127AtHalfItsLife)
{
  ParticleSystem* system = Make("p.AddKey(255, 255, 255, 255, 1, 0); p.AddKey(255, 255, 255, 0, 1, 1); "
                                "p.mParticleCount = 1; p.mLifeTime = 1; p.mLifeTimeRandomness = 0; "
                                "p.mSpeedRandomness = 0; p.mInitialArea = 0; p.mSizeMin = 2; p.mSizeMax = 2; "
                                "p.mRandomInitialRotation = false; p.Initialize();");
  ASSERT_NE(system, nullptr);
  Update(0.5f);
  ASSERT_EQ(system->Batch()->mVertexCount, 4u);
  ASSERT_EQ(system->Batch()->mIndexCount, 6u);
  const uint32_t colour = Vertex(*system, 0).mColour;
  // Halfway from 255 to 0 is 127.5, which is cut to 127 and not rounded up. The colour byte is cut
  // in the same way, from the linear 253.8 to 253.
  EXPECT_EQ(colour >> 24, 127u);
  EXPECT_EQ(colour & 0xFF, 253u);
  // Half size 2 along the camera's right and up: vertex 0 is right and down of the particle.
  EXPECT_EQ(Vertex(*system, 0).mX, 2.0f);
  EXPECT_EQ(Vertex(*system, 0).mY, -2.0f);
  EXPECT_EQ(Vertex(*system, 3).mX, -2.0f);
  EXPECT_EQ(Vertex(*system, 3).mY, 2.0f);
  const std::vector<uint32_t> indices(system->Batch()->mIndices.begin(), system->Batch()->mIndices.end());
  // The two triangles share the edge between vertices 1 and 2. Changing the order would change the
  // winding and with it the side the quad faces.
  EXPECT_EQ(indices, (std::vector<uint32_t>{1, 2, 0, 1, 3, 2}));
}

// The light is on as soon as Initialize() has run, before any update.
TEST_F(ParticleTest, TheLightFollowsTheParticlesColourAndSize)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mProducesLight = true; p.mLightIntensity = Fpt3(1, 0.5, 0); "
                                             "p.mParticleCount = 1; p.mLifeTimeRandomness = 0; p.mSizeMin = 2; "
                                             "p.mSizeMax = 2; p.mPosition = Fpt3(5, 0, 0); p.Initialize();");
  ASSERT_NE(system, nullptr);
  const Light* light = system->GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->IsEnabled());
  EXPECT_EQ(light->mDistance, 50.0f);
  // The smallest attenuation is the value at the light's full distance: 50 * 50 * 0.0001 + 1 =
  // 1.25, and 1 / 1.25 = 0.8.
  EXPECT_FLOAT_EQ(light->mAttenuationMin, 1.0f / (2500.0f * 0.0001f + 1.0f));
  Update(kFrame);
  // The spawn area keeps its default of 0.5, so the particle starts away from the centre; the
  // light sits at the system's mPosition and not at the particle.
  EXPECT_EQ(light->mPosition, Fpt3(5, 0, 0));
  // Brightness is the light's intensity times the particle size times the colour byte over 255: 1
  // * 2 * 253 / 255 is about 1.984 for red, and half of that for green.
  EXPECT_FLOAT_EQ(light->mIntensity[0], 2.0f * 253.0f / 255.0f);
  EXPECT_FLOAT_EQ(light->mIntensity[1], 0.5f * 2.0f * 253.0f / 255.0f);
  EXPECT_EQ(light->mIntensity[2], 0.0f);
  EXPECT_EQ(mLights.EnabledLights().size(), 1u);
  // The light goes with the system.
  for (int i = 0; i < 100 && Listed(system); ++i)
    Update(0.5f);
  EXPECT_TRUE(mLights.EnabledLights().empty());
}

// A quarter turn about y swings the cone's axis from +z onto the x axis, across the view. The
// checks use absolute values, so they hold whichever way along x the particle flies.
TEST_F(ParticleTest, ADirectionalStretchedQuadTurnsAlongItsScreenMotion)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mParticleCount = 1; p.mConeProjector = true; p.mConeAngle = 0; "
                                             "p.mConeDirection = Matrix(RotateY(1.5707963)); p.mSpeedMin = 3; "
                                             "p.mSpeedRandomness = 0; p.mInitialArea = 0; p.mSizeMin = 1; "
                                             "p.mSizeMax = 1; p.mDirectional = true; p.mStrech = true; "
                                             "p.mStrechFactor = 1; p.mStrechFactorStart = 1; p.Initialize();");
  ASSERT_NE(system, nullptr);
  Update(kFrame);
  const Particle& particle = system->Particles()[0];
  // Moving along +x on screen: the quad's long side lies along x, 1 + 3 stretched.
  EXPECT_NEAR(std::fabs(particle.mVelocity.mX), 3.0f, 1e-4f);
  const SpriteVertex low = Vertex(*system, 0);
  const SpriteVertex high = Vertex(*system, 2);
  // The start factor 1 plus the factor 1 times speed 3 gives a half length of 4, so the full side
  // is 8. Vertices 0 and 2 are the ends of one long side, hence the equal y.
  EXPECT_NEAR(std::fabs(high.mX - low.mX), 8.0f, 1e-3f);
  EXPECT_NEAR(high.mY - low.mY, 0.0f, 1e-3f);
}
// A direction taken from a zero-length motion would be 0 / 0, and the NaN would spread into all
// the corners, so rest needs a case of its own.
TEST_F(ParticleTest, ADirectionalParticleAtRestKeepsAFiniteUnstretchedQuad)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mParticleCount = 1; p.mSpeedMin = 0; p.mSpeedRandomness = 0; "
                                             "p.mInitialArea = 0; p.mSizeMin = 1; p.mSizeMax = 1; "
                                             "p.mDirectional = true; p.mStrech = true; p.mStrechFactor = 1; "
                                             "p.mStrechFactorStart = 1; p.Initialize();");
  ASSERT_NE(system, nullptr);
  Update(kFrame);
  ASSERT_EQ(system->Particles().size(), 1u);
  // No screen motion: no turn to take from it and no stretch beyond the start factor.
  const SpriteVertex low = Vertex(*system, 0);
  const SpriteVertex high = Vertex(*system, 3);
  EXPECT_TRUE(std::isfinite(low.mX) && std::isfinite(low.mY) && std::isfinite(high.mX) && std::isfinite(high.mY));
  // The stretch is 1 + 1 * 0 = 1, so the half size stays 1 and opposite corners are 2 apart on
  // both axes. That also means the quad is not turned, although mRandomInitialRotation keeps its
  // default of true.
  EXPECT_NEAR(std::fabs(high.mX - low.mX), 2.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(high.mY - low.mY), 2.0f, 1e-4f);
}
} // namespace

} // namespace ParticleSystemTests
