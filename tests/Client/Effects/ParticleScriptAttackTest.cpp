// Particle scripts that a hostile or careless server could send: each is clamped or refused with
// a log line, and the client neither crashes, hangs nor allocates without bound.

#include "ParticleFixture.h"

namespace
{
// Two identical keys at times 0 and 1 cover a whole life at size 1, white and opaque. The text
// goes in front of a test's own settings because the keys have to be added before p.Initialize()
// runs.
const std::string kWhiteKeys = "p.AddKey(255, 255, 255, 255, 1, 0); p.AddKey(255, 255, 255, 255, 1, 1); ";

// 4000000000 still fits an unsigned 32-bit count, so the number reaches the system unwrapped and
// it is the clamp that brings it down to 10000. The clamped value is written back to
// mParticleCount, which is why the property and the number of particles can both be compared with
// the constant.
TEST_F(ParticleTest, AHugeCountIsCappedAndLoggedOnce)
{
  ParticleSystem* first = Make(kWhiteKeys + "p.mParticleCount = 4000000000; p.Initialize();");
  ParticleSystem* second = Make(kWhiteKeys + "p.mParticleCount = 4000000000; p.Initialize();");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->mParticleCount, ParticleSystem::kMaxParticleCount);
  EXPECT_EQ(first->Particles().size(), ParticleSystem::kMaxParticleCount);
  EXPECT_TRUE(Logged("A particle system asked for 4000000000 particles; it gets 10000")) << LogText();
  // Two systems asked for the same excess, yet one line is expected: the message must not repeat
  // for each system, or a script that makes many of them would flood the log. The comparison
  // yields a bool that adds 0 or 1 per line.
  int lines = 0;
  for (const std::string& line : LogLines())
    lines += line.find("particles; it gets") != std::string::npos;
  EXPECT_EQ(lines, 1);
  Update(kFrame);
  // The vertex data is counted in bytes, as the fixture's Vertex() indexes it, so the bound is
  // 10000 * 96 = 960000 bytes for a full system.
  EXPECT_LE(first->Batch()->mVertices.size(), size_t(ParticleSystem::kMaxParticleCount) * 96);
}

// Twelve systems ask for 12 * 10000 = 120000 particles against a shared limit of 100000. The first
// ten use it up during their Initialize() calls, so the last one starts with none.
TEST_F(ParticleTest, LiveParticlesOfAllSystemsStayUnderTheCap)
{
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < 12; ++i)
    systems.push_back(Make(kWhiteKeys + "p.mParticleCount = 10000; p.mLifeTime = 100; p.Initialize();"));
  EXPECT_EQ(mManager.LiveParticles(), ParticleManager::kMaxLiveParticles);
  // Adding up the systems' own lists checks that the manager's running total agrees with what
  // really exists; a total that drifted would let too many through or refuse too early.
  size_t live = 0;
  for (const ParticleSystem* system : systems)
    live += system->Particles().size();
  EXPECT_EQ(live, ParticleManager::kMaxLiveParticles);
  EXPECT_TRUE(systems.back()->Particles().empty());
  EXPECT_TRUE(Logged("Particle systems asked for more particles than the client keeps (10000 a system, 100000 in "
                     "all); the rest are not emitted"))
    << LogText();
  // Particles that die give their room back.
  mManager.Release();
  // The total has to return to exactly zero here, although the fixture still holds references to
  // all twelve systems. Otherwise the later system would find no room for its 10 particles.
  EXPECT_EQ(mManager.LiveParticles(), 0u);
  ParticleSystem* later = Make(kWhiteKeys + "p.mParticleCount = 10; p.Initialize();");
  EXPECT_EQ(later->Particles().size(), 10u);
}

struct RefusedCase
{
  const char* mSetting;
  const char* mLogged;
};

class ParticleRefusedTest : public ParticleTest, public testing::WithParamInterface<RefusedCase>
{
};

// The check belongs to Initialize(): the script itself runs to its end and still returns the
// system, but the system is neither started nor listed with the manager. The log names the
// property at fault, so a script's writer can find it.
TEST_P(ParticleRefusedTest, ASystemWithANumberThatIsNotFiniteIsNotStarted)
{
  ParticleSystem* system = Make(kWhiteKeys + GetParam().mSetting + " p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_FALSE(system->IsStarted());
  EXPECT_TRUE(system->Particles().empty());
  EXPECT_TRUE(mManager.Systems().empty());
  EXPECT_TRUE(Logged(GetParam().mLogged)) << LogText();
}

// The cases cover both kinds of bad number. big * big overflows a float to infinity, and infinity
// times 0 is NaN; 1e30 * 1e30 is 1e60, far above the float limit of about 3.4e38, so it is stored
// as infinity, or minus infinity with the sign in front. The mPosition case spoils just the y
// component, so a vector needs all its parts tested.
INSTANTIATE_TEST_SUITE_P(
  Properties, ParticleRefusedTest,
  testing::Values(RefusedCase{"float big = 1e30; p.mSpeedMin = big * big * 0;", "its mSpeedMin is not a finite number"},
                  RefusedCase{"p.mSizeMax = 1e30 * 1e30;", "its mSizeMax is not a finite number"},
                  RefusedCase{"float big = 1e30; p.mPosition = Fpt3(0, big * big * 0, 0);", "its mPosition is not a finite number"},
                  RefusedCase{"p.mLifeTimeRandomness = -1e30 * 1e30;", "its mLifeTimeRandomness is not a finite number"}));

// 65536 * 65536 is 2 to the power 32, which wraps to 0 in 32 bits. The sides therefore have to be
// limited one by one before they are multiplied, which gives 64 * 64 = 4096 cells.
TEST_F(ParticleTest, AHugeSheetIsCappedAtSixtyFourCellsASide)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mTextureSheetX = 65536; p.mTextureSheetY = 65536; p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Cells().size(), 64u * 64u);
  EXPECT_TRUE(Logged("A particle texture sheet of 65536 x 65536 cells is used as 64 x 64")) << LogText();
  for (const Particle& particle : system->Particles())
    EXPECT_LT(particle.mCell, 64u * 64u);
}

// A side of 0 is raised to 1 and written back, so 0 by 3 becomes 1 * 3 = 3 cells. Without that
// there would be no cell for the 100 default particles to pick from.
TEST_F(ParticleTest, AnEmptySheetCountsAsOneCell)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mTextureSheetX = 0; p.mTextureSheetY = 3; p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Cells().size(), 3u);
  EXPECT_EQ(system->mTextureSheetX, 1u);
  EXPECT_EQ(system->Particles().size(), 100u);
}

// The key times run 0, 0.5, 0.25, 1. Index 2 steps backwards, and the key at time 1 goes with it
// although 1 is later than 0.5, which leaves two keys.
TEST_F(ParticleTest, KeysOutOfOrderAreCutAndTheLastValidKeyHolds)
{
  ParticleSystem* system = Make("p.AddKey(255, 255, 255, 200, 1, 0); p.AddKey(255, 255, 255, 100, 1, 0.5); "
                                "p.AddKey(0, 0, 0, 0, 1, 0.25); p.AddKey(0, 0, 0, 0, 1, 1); "
                                "p.mLifeTime = 1; p.mLifeTimeRandomness = 0; p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Keys().size(), 2u);
  EXPECT_TRUE(Logged("A particle system's colour key 2 does not come after the one before it or is not a finite "
                     "number; it and the keys after it are left out"))
    << LogText();
  // Past the last key's time the particles keep its colour.
  Update(0.9f);
  // At 0.9 of a one second life the particle is still alive and past the key at 0.5, so the alpha
  // byte stays at 100. Had the key at time 1 been kept, the fade towards 0 would have brought it
  // down to about 20.
  ASSERT_GT(system->Batch()->mVertexCount, 0u);
  EXPECT_EQ(Vertex(*system, 0).mColour >> 24, 100u);
}

// One key has no partner to blend with, so its alpha of 50 must apply unchanged at half a second.
// Without keys the particles exist and age as usual, but no quads are built for them.
TEST_F(ParticleTest, OneKeyHoldsAndNoKeyDrawsNothing)
{
  ParticleSystem* one = Make("p.AddKey(255, 255, 255, 50, 1, 0); p.Initialize();");
  ParticleSystem* none = Make("p.Initialize();");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(none, nullptr);
  Update(0.5f);
  ASSERT_GT(one->Batch()->mVertexCount, 0u);
  EXPECT_EQ(Vertex(*one, 0).mColour >> 24, 50u);
  EXPECT_GT(none->Particles().size(), 0u);
  EXPECT_EQ(none->Batch()->mVertexCount, 0u);
  EXPECT_TRUE(Logged("A particle system has no colour keys; its particles are not drawn")) << LogText();
}

// The mean is the lifetime plus half the randomness: -2 + 0.5 = -1.5 for the first system and 0
// for the second. A continuous rate is the count divided by this mean, so zero has to be caught
// before the division.
TEST_F(ParticleTest, AMeanLifetimeNotAboveZeroEmitsNothing)
{
  ParticleSystem* oneShot = Make(kWhiteKeys + "p.mLifeTime = -2; p.mLifeTimeRandomness = 1; p.Initialize();");
  ParticleSystem* continuous =
    Make(kWhiteKeys + "p.mOneShot = false; p.mLifeTime = 0; p.mLifeTimeRandomness = 0; p.Initialize();");
  ASSERT_NE(oneShot, nullptr);
  ASSERT_NE(continuous, nullptr);
  EXPECT_TRUE(oneShot->Particles().empty());
  Update(0.5f);
  EXPECT_TRUE(continuous->Particles().empty());
  EXPECT_TRUE(Logged("A particle system's mean lifetime of 0.000000 seconds emits nothing")) << LogText();
}

// There is neither a particle nor a size above zero to take brightness from. EXPECT_EQ also
// rejects NaN, which a division of zero by the zero count would give.
TEST_F(ParticleTest, ALightWithoutCountOrSizeDoesNotShine)
{
  ParticleSystem* system = Make("p.AddKey(255, 255, 255, 255, 0, 0); p.AddKey(255, 255, 255, 255, 0, 1); "
                                "p.mProducesLight = true; p.mOneShot = false; p.mParticleCount = 0; p.Initialize();");
  ASSERT_NE(system, nullptr);
  Update(kFrame);
  ASSERT_NE(system->GetLight(), nullptr);
  for (float intensity : system->GetLight()->mIntensity)
    EXPECT_EQ(intensity, 0.0f);
}

// If the second call took effect, the manager would list the system twice or the 5 particles would
// become 10.
TEST_F(ParticleTest, ASecondInitializeIsIgnoredAndLogged)
{
  ParticleSystem* system = Make(kWhiteKeys + "p.mParticleCount = 5; p.Initialize(); p.Initialize();");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(mManager.Systems().size(), 1u);
  EXPECT_EQ(system->Particles().size(), 5u);
  EXPECT_TRUE(Logged("A particle system was started twice; the second start is ignored")) << LogText();
}

// This script is built without Make(), so the fixture takes no reference of its own and the global
// gHeld is what keeps the system alive once the manager lets go.
TEST_F(ParticleTest, AScriptHandleOutlivesTheManagersReference)
{
  AngelScript::asIScriptModule* module = BuildText("held", R"(
    ParticleSystem@ gHeld;
    void Start()
    {
      ParticleSystem p;
      p.AddKey(255, 255, 255, 255, 1, 0);
      p.AddKey(255, 255, 255, 255, 1, 1);
      p.mParticleCount = 3;
      p.mLifeTime = 0.1;
      p.mLifeTimeRandomness = 0;
      p.Initialize();
      @gHeld = p;
    }
    void UseAgain()
    {
      gHeld.mPosition = Fpt3(1, 1, 1);
      gHeld.Enable();
      gHeld.Finish();
      gHeld.Initialize();
      gHeld.AddKey(1, 2, 3, 4, 5, 6);
    })");
  ASSERT_NE(module, nullptr) << LogText();
  AngelScript::asIScriptContext* context = mScripts.Engine()->CreateContext();
  ASSERT_GE(context->Prepare(module->GetFunctionByDecl("void Start()")), 0);
  ASSERT_EQ(context->Execute(), AngelScript::asEXECUTION_FINISHED);
  ASSERT_EQ(mManager.Systems().size(), 1u);
  // A plain pointer without AddRef: it stays valid to the end of the test because the module's
  // global handle still refers to the system.
  ParticleSystem* held = mManager.Systems()[0];
  // 0.2 seconds is beyond the fixed 0.1 second life, so this one update ends the particles and
  // takes the system off the list.
  Update(0.2f);
  EXPECT_TRUE(mManager.Systems().empty());
  EXPECT_TRUE(held->IsFinished());
  ASSERT_GE(context->Prepare(module->GetFunctionByDecl("void UseAgain()")), 0);
  EXPECT_EQ(context->Execute(), AngelScript::asEXECUTION_FINISHED);
  context->Release();
  // The calls in UseAgain() must neither raise a script exception nor bring the system back, even
  // though Enable() and Initialize() are among them.
  EXPECT_TRUE(mManager.Systems().empty());
  EXPECT_TRUE(held->Particles().empty());
}
} // namespace
