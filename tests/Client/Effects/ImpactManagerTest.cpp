// Impact sets as content scripts declare them, and hits and explosions through the real sound
// manager (on the library's null output) and the script host.

#include "Client/Effects/ImpactManager.h"
#include "Client/Effects/ImpactSet.h"
#include "Client/Objects/Projectile.h"
#include "Client/Sound/SoundTestSupport.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"

namespace
{
// The sets and functions a content script declares; each function counts its calls and keeps
// its last arguments.
const char* kImpactScript = R"(
  int gRockHits = 0;
  int gFleshHits = 0;
  int gBlasts = 0;
  Fpt3 gPosition;
  Fpt3 gDirection;
  float gStrength = 0;

  void Keep(Fpt3 p, Fpt3 d, float s) { gPosition = p; gDirection = d; gStrength = s; }
  void RockHit(Fpt3 p, Fpt3 d, float s) { gRockHits++; Keep(p, d, s); }
  void FleshHit(Fpt3 p, Fpt3 d, float s) { gFleshHits++; Keep(p, d, s); }
  void Blast(Fpt3 p, Fpt3 d, float s) { gBlasts++; Keep(p, d, s); }
  void Broken(Fpt3 p, Fpt3 d, float s) { int zero = 0; gStrength = 1 / zero; }

  void Declare(const string &in name, const string &in sound, ImpactFunction @f)
  {
    ImpactSet s;
    s.mImpactSetName = name;
    s.mBulletImpactSound = sound;
    if (f !is null)
      s.SetBulletImpactScript(f);
    gImpacts.AddImpactSet(s);
  }

  void Main()
  {
    Declare("RoCk", "RockSound", @RockHit);
    Declare("rock", "FleshSound", @FleshHit);
    Declare("Flesh", "FleshSound", @FleshHit);
    Declare("Silent", "RockSound", null);
    Declare("Broken", "", @Broken);
    gImpacts.SetExplosionScript(@Blast);
  }
)";

// Runs the script's Main to declare the sets, then sends hits through the manager. The effects are
// read back in three places: the script's global variables, the sound manager's one-shot slot and
// the radar pulses kept in mPulses.
class ImpactManagerTest : public SoundTest
{
protected:
  void SetUp() override
  {
    // The order matters. The base comes first, since its sound manager and script host are used
    // below. The globals are set before Main, which adds its sets through gImpacts, and the
    // interface is registered before the script that uses it is built. The sounds are added after
    // Main, so a set cannot find its sound when it is declared, and the materials must exist
    // before ResolveMaterialSets.
    SoundTest::SetUp();
    gImpacts = &mImpacts;
    gMaterials = &mMaterials;
    gWeapons = &mWeapons;
    ASSERT_EQ(ImpactManager::RegisterScriptInterface(mScripts.Engine()), 0) << LogText();
    mModule = BuildText("impacts", kImpactScript);
    ASSERT_NE(mModule, nullptr) << LogText();
    Run("void Main()");
    Add("RockSound", Tone("rock.wav", ::Tone().Seconds(2.0)), false);
    Add("FleshSound", Tone("flesh.wav", ::Tone().Seconds(2.0)), false);
    Add("Explosion", Tone("explosion.wav", ::Tone().Seconds(2.0)), false);
    // The order gives the material numbers used in the tests: air 0, rock 1, silent 2, broken 3,
    // the unknown name 4 and water, which names no set, 5.
    for (const char* set : {"air", "rock", "silent", "broken", "nothing by this name"})
      AddMaterial(set, set);
    AddMaterial("water", "");
    mImpacts.Initialize();
    mImpacts.ResolveMaterialSets(mMaterials);
    // The callback takes a plain function and a context pointer, so the lambda captures nothing
    // and gets the test through its first argument.
    mImpacts.mRadarPulse = decltype(mImpacts.mRadarPulse)(this, [](void* test, Fpt3 position, float strength) {
      static_cast<ImpactManagerTest*>(test)->mPulses.push_back({position, strength});
    });
  }
  void TearDown() override
  {
    // The sets refer to script functions and sounds, so they are released before the base's
    // TearDown.
    mImpacts.Release();
    gWeapons = nullptr;
    gMaterials = nullptr;
    gImpacts = nullptr;
    SoundTest::TearDown();
  }

  // A failed ASSERT in here ends this helper and not the test that called it.
  void Run(const char* declaration)
  {
    AngelScript::asIScriptContext* context = mScripts.Context();
    ASSERT_GE(context->Prepare(mModule->GetFunctionByDecl(declaration)), 0);
    ASSERT_EQ(context->Execute(), AngelScript::asEXECUTION_FINISHED);
    context->Unprepare();
  }
  // Reads a global variable of the script by its address. Nothing checks the type: T must be the
  // one the script declares.
  template <class T>
  T Global(const char* name)
  {
    return *static_cast<T*>(mModule->GetAddressOfGlobalVar(mModule->GetGlobalVarIndexByName(name)));
  }
  void AddMaterial(const std::string& name, const std::string& impactSet)
  {
    auto* material = new MaterialData();
    material->mEditorName = name;
    material->mImpactSet = impactSet;
    mMaterials.AddMaterial(material);
  }
  // An ammunition type and sub-type; the projectile that carries them at 100 units a second.
  Projectile Round(float typeWeight, float subWeight, float massRatio, float range, bool explosive)
  {
    // The new type and sub-type are appended to the lists, so the last index of each is theirs and
    // goes into the AmmoRef. The first call in a test gives (0, 0).
    auto* type = new AmmoData();
    type->mBulletWeight = typeWeight;
    mWeapons.AddAmmo(type);
    auto* subType = new AmmoSubType();
    subType->mBulletWeight = subWeight;
    subType->mExplosiveMassRatio = massRatio;
    subType->mExplosiveRange = range;
    subType->mExplosive = explosive;
    mWeapons.AddAmmoSubType(subType);
    Projectile projectile;
    projectile.mVelocity = Fpt3(100, 0, 0);
    projectile.mAmmo = AmmoRef(int16_t(mWeapons.GetAmmotypeCount() - 1), int16_t(mWeapons.GetAmmoSubTypeListCount() - 1));
    return projectile;
  }
  struct Pulse
  {
    Fpt3 mPosition;
    float mStrength;
  };

  ImpactManager mImpacts;
  MaterialManager mMaterials;
  WeaponManager mWeapons;
  AngelScript::asIScriptModule* mModule = nullptr;
  std::vector<Pulse> mPulses;
};

TEST_F(ImpactManagerTest, SetsAreFoundInAnyLetterCaseTheFirstOfANameWinning)
{
  // Main declares five sets and all are kept, including the second "rock". Names are stored in
  // lower case, so "RoCk" and "rock" are the same name, and a lookup returns the earlier entry.
  // Its sound tells them apart: RockSound, where the later one has FleshSound.
  ASSERT_EQ(mImpacts.Sets().size(), 5u);
  EXPECT_EQ(mImpacts.Sets()[0]->mImpactSetName, "rock");
  const ImpactSet* rock = mImpacts.GetImpactSet("ROCK");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock, mImpacts.Sets()[0].get());
  EXPECT_EQ(rock->mSound, mSound->GetSound("RockSound"));
  // The set named flesh serves as the default, but an unknown name does not fall back on it: the
  // lookup gives null and logs the name.
  EXPECT_EQ(mImpacts.DefaultSet(), mImpacts.GetImpactSet("flesh"));
  EXPECT_EQ(mImpacts.GetImpactSet("Mud"), nullptr);
  EXPECT_TRUE(Logged("Attempted to load invalid sound set Mud")) << LogText();
  // Game start gave each material its set; the unknown name left one without.
  EXPECT_EQ(mMaterials.GetMaterial(1)->mImpactSetPtr, rock);
  EXPECT_EQ(mMaterials.GetMaterial(4)->mImpactSetPtr, nullptr);
  EXPECT_TRUE(Logged("Attempted to load invalid sound set nothing by this name")) << LogText();
  // A material that names no set has none, and that is no error.
  EXPECT_EQ(mMaterials.GetMaterial(5)->mImpactSetPtr, nullptr);
  // With an empty name the message would end in a blank and a line break, which is what the search
  // looks for.
  EXPECT_EQ(LogText().find("Attempted to load invalid sound set \n"), std::string::npos) << LogText();
}

TEST_F(ImpactManagerTest, ABulletOnAMaterialPlaysItsSetsSoundAndRunsItsFunction)
{
  // Taken before the hit, so the test does not depend on what may already be playing.
  const int voices = mSound->System().ActiveVoices();
  mImpacts.BulletImpact(Fpt3(1, 2, 3), false, 1);
  EXPECT_EQ(mSound->System().ActiveVoices(), voices + 1);
  EXPECT_EQ(mSound->NextOneShotSlot(), 1u);
  EXPECT_EQ(Global<int>("gRockHits"), 1);
  EXPECT_EQ(Global<Fpt3>("gPosition"), Fpt3(1, 2, 3));
  // A plain bullet hit carries no projectile, so the function gets a zero direction and a strength
  // of 1.
  EXPECT_EQ(Global<Fpt3>("gDirection"), Fpt3());
  EXPECT_EQ(Global<float>("gStrength"), 1.0f);
  ASSERT_EQ(mPulses.size(), 1u);
  EXPECT_EQ(mPulses[0].mPosition, Fpt3(1, 2, 3));
  EXPECT_EQ(mPulses[0].mStrength, 0.5f);
}

TEST_F(ImpactManagerTest, FleshUsesTheFleshSetWhateverTheMaterial)
{
  mImpacts.BulletImpact(Fpt3(), true, 1);
  // Material 999 does not exist, but with flesh hit the number makes no difference.
  mImpacts.BulletImpact(Fpt3(), true, 999);
  EXPECT_EQ(Global<int>("gFleshHits"), 2);
  EXPECT_EQ(Global<int>("gRockHits"), 0);
  EXPECT_EQ(mSound->NextOneShotSlot(), 2u);
}

TEST_F(ImpactManagerTest, ASetWithoutAFunctionStillPlaysItsSound)
{
  // Material 2 has the set "Silent", which was declared with a sound and a null function.
  mImpacts.BulletImpact(Fpt3(), false, 2);
  EXPECT_EQ(mSound->NextOneShotSlot(), 1u);
  EXPECT_EQ(Global<int>("gRockHits") + Global<int>("gFleshHits"), 0);
}

TEST_F(ImpactManagerTest, HitsOnMaterialsThatDoNotExistOrHaveNoSetShowNothing)
{
  // -1 and 1 << 30 lie outside the list, 5 names no set and 4 names an unknown one. None of them
  // falls back on the default set, so no sound starts.
  for (int32_t material : {-1, 5, 1 << 30, 4})
    mImpacts.BulletImpact(Fpt3(), false, material);
  EXPECT_EQ(mSound->NextOneShotSlot(), 0u);
  EXPECT_EQ(Global<int>("gRockHits") + Global<int>("gFleshHits"), 0);
  EXPECT_TRUE(Logged("A hit on material -1, which does not exist, shows no impact")) << LogText();
  EXPECT_TRUE(Logged("A hit on material 1073741824, which does not exist, shows no impact")) << LogText();
}

TEST_F(ImpactManagerTest, AnExceptionInAnImpactFunctionIsLoggedAndTheGameGoesOn)
{
  // Material 3 has the set whose function divides by zero. The hit on rock after it shows that
  // functions can still be run once one has failed.
  mImpacts.BulletImpact(Fpt3(), false, 3);
  EXPECT_NE(LogText().find("Divide by zero"), std::string::npos) << LogText();
  mImpacts.BulletImpact(Fpt3(), false, 1);
  EXPECT_EQ(Global<int>("gRockHits"), 1);
}

TEST_F(ImpactManagerTest, AnOrdinaryRoundPlaysOnlyTheSurfacesSetWithItsVelocityAndWeight)
{
  const Projectile round = Round(0.01f, 2.0f, 3.0f, 4.0f, false);
  mImpacts.Explosion(round, Fpt3(5, 5, 5), false, 1);
  EXPECT_EQ(mSound->NextOneShotSlot(), 1u);
  EXPECT_EQ(Global<int>("gRockHits"), 1);
  EXPECT_EQ(Global<int>("gBlasts"), 0);
  EXPECT_EQ(Global<Fpt3>("gDirection"), Fpt3(100, 0, 0));
  // The strength is the type's weight alone, 0.01. The values of the sub-type, 2, 3 and 4, are
  // left out because the round is not explosive.
  EXPECT_FLOAT_EQ(Global<float>("gStrength"), 0.01f);
  ASSERT_EQ(mPulses.size(), 1u);
  // The pulse is the same 0.5 as for a plain bullet.
  EXPECT_EQ(mPulses[0].mStrength, 0.5f);
}

TEST_F(ImpactManagerTest, AnExplosiveRoundAlsoBlastsWithTheProductOfItsFourValues)
{
  const Projectile round = Round(0.5f, 2.0f, 3.0f, 4.0f, true);
  mImpacts.Explosion(round, Fpt3(5, 5, 5), false, 1);
  // The surface's sound and the explosion's.
  EXPECT_EQ(mSound->NextOneShotSlot(), 2u);
  EXPECT_EQ(Global<int>("gRockHits"), 1);
  EXPECT_EQ(Global<int>("gBlasts"), 1);
  EXPECT_EQ(Global<Fpt3>("gPosition"), Fpt3(5, 5, 5));
  // 0.5 x 2 x 3 x 4 = 12. Both functions write gStrength, and the surface's would leave 0.5, so
  // the 12 also shows that the explosion's function runs last.
  EXPECT_FLOAT_EQ(Global<float>("gStrength"), 0.5f * 2.0f * 3.0f * 4.0f);
  // One pulse for the whole event: the explosion's 5 takes the place of the surface's 0.5 and is
  // not sent in addition.
  ASSERT_EQ(mPulses.size(), 1u);
  EXPECT_EQ(mPulses[0].mStrength, 5.0f);
}

TEST_F(ImpactManagerTest, AProjectileWithUnknownAmmunitionShowsTheSurfaceOnly)
{
  Projectile stray;
  // No ammunition was added in this test, so neither index exists. The surface's function still
  // runs, with a strength of 0 for the missing weight, and nothing explodes.
  stray.mAmmo = AmmoRef(77, 88);
  mImpacts.Explosion(stray, Fpt3(), false, 1);
  EXPECT_EQ(Global<int>("gRockHits"), 1);
  EXPECT_EQ(Global<float>("gStrength"), 0.0f);
  EXPECT_EQ(Global<int>("gBlasts"), 0);
}
} // namespace
