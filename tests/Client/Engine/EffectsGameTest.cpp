// Impact effects and particles in a single-player game of the real Server at 1280 x 720, through
// the client's own wiring: a mod whose scripts declare an impact set that makes a particle system
// loads; another player's shot at terrain runs that set's function, whose particles are drawn over
// the scene; a system farther away than the flora range is updated but not drawn.
#include "Support/DDSFixture.h"
#include "Support/FixtureScripts.h"
#include "Support/PictureCompare.h"
#include "Support/ServerTestWorld.h"
#include "TerrainGame.h"

#include "Client/Effects/ImpactManager.h"
#include "Client/Effects/ImpactSet.h"
#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Players/EntityManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// A rifle for the other player, a rock whose hits show "Sparks", and the sparks: one unlit orange
// square of half size 2 that stays, so the picture holds still.
const std::string kSparks = FixtureScripts::kRifle + R"(
int InstallScript()
{
  AddRifle();
  gWeapons.AddAmmo(Rounds());
  MaterialData rock;
  rock.mName = "Spark Rock";
  rock.mEditorName = "spark rock";
  rock.mImpactSet = "sparks";
  rock.mTopTexture = "Textures\\Terrain\\Stone.dds";
  rock.mSideTexture = rock.mTopTexture;
  rock.mBottomTexture = rock.mTopTexture;
#if CLIENT
  ImpactSet sparks;
  sparks.mImpactSetName = "Sparks";
  sparks.SetBulletImpactScript(@Sparks);
  gImpacts.AddImpactSet(sparks);
#endif
  gMaterials.AddMaterial(rock);
  return 0;
}

#if CLIENT
void Sparks(Fpt3 position, Fpt3 direction, float strength)
{
  ParticleSystem p;
  p.mPosition = position;
  p.mTexture = "Textures\\Spark.dds";
  p.mParticleCount = 3;
  p.mInitialArea = 0;
  p.mSpeedRandomness = 0;
  p.mLifeTime = 1000;
  p.mLifeTimeRandomness = 0;
  p.mSizeMin = 2;
  p.mSizeMax = 2;
  p.mRandomInitialRotation = false;
  p.mLit = false;
  p.AddAlphaMultipliedKey(255, 128, 0, 255, 1, 0);
  p.AddAlphaMultipliedKey(255, 128, 0, 255, 1, 1);
  p.Initialize();
}
#endif
)";

class EffectsGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    TerrainGame::WriteMap(mGame);
    const std::filesystem::path home = mGame.Home().Path();
    ServerTestWorld::WriteMod(home, "sparks", kSparks);
    const std::vector<uint8_t> texture = DDSFixture::SolidTexture(0xFF, 0xFF, 0xFF, 0xFF);
    std::filesystem::create_directories(home / "data/shared/Textures");
    std::ofstream(home / "data/shared/Textures/Spark.dds", std::ios::binary)
      .write(reinterpret_cast<const char*>(texture.data()), std::streamsize(texture.size()));
    TerrainGame::WriteScreenSettings(mGame, 1280, 720, 1);
    TerrainGame::AllowFlying(mGame);
    ASSERT_EQ(mGame.Initialize(), 0);
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << mGame.Home().Read("Vostrel.log");
    ASSERT_TRUE(TerrainGame::Fly(mGame));
    TerrainGame::PlainWhiteLight();
    TerrainGame::PlaceCamera(TerrainGame::WestGround() + Fpt3(0.0f, 0.0f, 40.0f), Fpt3(1.0f, 0.2f, -0.45f));
    ASSERT_TRUE(TerrainGame::RunUntilMeshed(mGame)) << mGame.Home().Read("Vostrel.log");
    gGUIManager->mVisible = false;
  }

  // Another player's rifle shot strikes the rock at the point, as the server reports it.
  void OtherPlayersHitAt(Fpt3 point, int32_t material)
  {
    PacketData joined = UserMessages::UserJoined(4242, "other", true, 0);
    gConnection->Receive(joined);
    CombatMessages::Swing strike;
    strike.mAttacker = 4242;
    strike.mWeaponType = gWeapons->GetWeaponID("rifle");
    strike.mOrigin = point - Fpt3(10, 0, 0);
    strike.mDirection = Fpt3(1, 0, 0);
    strike.mHit = true;
    strike.mKind = CombatMessages::eHitVoxel;
    strike.mHitPoint = point;
    strike.mVoxelValue = material;
    PacketData message = CombatMessages::Encode(strike);
    gConnection->Receive(message);
  }

  SinglePlayerHarness mGame;
};
} // namespace

TEST_F(EffectsGameTest, AnotherPlayersShotAtTerrainShowsItsSetsParticles)
{
  // The mod's sets and systems loaded, and the rock found its set at game start.
  ASSERT_NE(gImpacts->GetImpactSet("sparks"), nullptr) << mGame.Home().Read("Vostrel.log");
  const MaterialData* rock = gMaterials->FindMaterial("spark rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->mImpactSetPtr, gImpacts->GetImpactSet("sparks"));

  const Fpt3 point = gGraphics->mCamera.mPos + gGraphics->mCamera.mForward * 20.0f;
  ASSERT_TRUE(gParticleManager->Systems().empty());
  OtherPlayersHitAt(point, rock->mIndex);
  ASSERT_EQ(gParticleManager->Systems().size(), 1u) << mGame.Home().Read("Vostrel.log");
  const ParticleSystem* sparks = gParticleManager->Systems()[0];
  EXPECT_EQ(sparks->mPosition, point);
  EXPECT_EQ(sparks->Particles().size(), 3u);

  // A hit naming a material the client does not have shows nothing and the game goes on.
  OtherPlayersHitAt(point, 1 << 20);
  EXPECT_EQ(gParticleManager->Systems().size(), 1u);

  // Beyond the flora range, against the open sky, a second burst is updated but not drawn.
  Fpt3 skyward = gGraphics->mCamera.mForward + gGraphics->mCamera.mUp * 0.4f - gGraphics->mCamera.mRight * 0.3f;
  skyward.Normalize();
  const Fpt3 far = gGraphics->mCamera.mPos + skyward * (gGraphics->mFloraRange + 30.0f);
  OtherPlayersHitAt(far, rock->mIndex);
  ASSERT_EQ(gParticleManager->Systems().size(), 2u);
  const ParticleSystem* distant = gParticleManager->Systems()[1];

  ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(mGame));
  const Picture picture = TerrainGame::DrawAndRead(mGame);
  EXPECT_GT(distant->Particles()[0].mAge, 0.0f);
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(TerrainGame::ProjectToFrame(point, 1280, 720, x, y));
  // The orange square: red full, green about half, no blue.
  const uint32_t drawn = Pixel(picture, x, y);
  EXPECT_GT(drawn >> 16 & 0xFF, 200u) << std::hex << drawn;
  EXPECT_LT(drawn & 0xFF, 0x40u) << std::hex << drawn;
  ASSERT_TRUE(TerrainGame::ProjectToFrame(far, 1280, 720, x, y));
  const uint32_t undrawn = Pixel(picture, x, y);
  EXPECT_FALSE((undrawn >> 16 & 0xFF) > 200 && (undrawn & 0xFF) < 0x40) << std::hex << undrawn;
  ExpectPictureMatches(picture, "EffectsSparks.png");
  // The test home shares the terrain's noise texture.
  EXPECT_EQ(mGame.Home().Read("Vostrel.log").find("Could not load texture: Textures\\NoiseMap.dds"), std::string::npos);
}
