// The radar by its numbers: pulses weakened by distance, growing and fading over their lifetime,
// everything far away on the rim, the party's and the beacons' colours, the spawn mark the server
// shows, the ring turned by the heading, and pulses the radar refuses.
#include "Client/Windows/Radar.h"

#include "Support/ClientConnectionFixture.h"

#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/State/ClientState.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

struct Point
{
  float mX = 0.0f;
  float mY = 0.0f;
};

class RadarTest : public ConnectionFixture
{
protected:
  RadarTest()
  {
    gLocalPlayer = &mPlayer;
    gEntities = &mEntities;
    gGameState = eInGame;
    mPlayer.SetPosition(Fpt3(1000, 1000, 50));
    // Facing along -x: the radar's turn is then the identity.
    mPlayer.mYaw = -kPi;
    mRadar.Init();
  }
  ~RadarTest() override
  {
    gLocalPlayer = nullptr;
    gEntities = nullptr;
    gGameState = eNotInGame;
  }

  // The middle of a quad of the batch (quad 0 is the centre, 1 the ring, pulses from 2).
  Point Middle(uint32_t quad) const
  {
    Point sum;
    for (uint32_t v = 0; v < 4; ++v)
    {
      const SpriteVertex vertex = mRadar.Quads().Vertex(quad * 4 + v);
      sum.mX += vertex.mX * 0.25f;
      sum.mY += vertex.mY * 0.25f;
    }
    return sum;
  }
  float DistanceFromCentre(uint32_t quad) const
  {
    const Point middle = Middle(quad);
    return std::hypot(middle.mX - Radar::kCentre.mX, middle.mY - Radar::kCentre.mY);
  }
  uint32_t Colour(uint32_t quad) const { return mRadar.Quads().Vertex(quad * 4).mColour; }
  float Width(uint32_t quad) const
  {
    return mRadar.Quads().Vertex(quad * 4 + 1).mX - mRadar.Quads().Vertex(quad * 4).mX;
  }

  Entity& AddPlayer(int32_t userId, Fpt3 position)
  {
    Entity& player = mEntities.AddEntity(userId, "Other" + std::to_string(userId), 0);
    player.mTransform.mPos = position;
    return player;
  }

  LocalPlayer mPlayer;
  EntityManager mEntities;
  Radar mRadar{mInterface.mPool};
};

struct PulseCase
{
  float mStrength;
  float mDistance;
  bool mAdded;
  float mFelt; // strength after the distance
  float mLifetime;
};

class RadarPulseTest : public RadarTest, public testing::WithParamInterface<PulseCase>
{
};
} // namespace

TEST_P(RadarPulseTest, StrengthFallsWithDistanceAndSetsTheLifetime)
{
  const PulseCase& c = GetParam();
  mRadar.AddPulse(mPlayer.mPosition + Fpt3(0, c.mDistance, 0), c.mStrength);
  ASSERT_EQ(mRadar.mMarks.size(), c.mAdded ? 1u : 0u);
  if (!c.mAdded)
    return;
  const RadarMark& mark = mRadar.mMarks[0];
  EXPECT_FLOAT_EQ(mark.mStrength, c.mFelt);
  EXPECT_FLOAT_EQ(mark.mLifetime, c.mLifetime);
  EXPECT_FLOAT_EQ(mark.mRate, 1.0f / c.mLifetime);
  EXPECT_EQ(mark.mAge, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Distances, RadarPulseTest,
                         testing::Values(PulseCase{3.0f, 400.0f, true, 1.5f, 1.5f},  // a shot 400 away
                                         PulseCase{3.0f, 100.0f, true, 3.0f, 2.0f},  // near: full, 2 s at most
                                         PulseCase{5.0f, 0.0f, true, 5.0f, 2.0f},    // an explosion at the feet
                                         PulseCase{0.5f, 500.0f, false, 0.0f, 0.0f}, // 0.2 is not above 0.2
                                         PulseCase{0.5f, 800.0f, false, 0.0f, 0.0f},
                                         PulseCase{0.5f, 150.0f, true, 0.5f, 0.5f}));

// A pulse of strength 3 at 400 units grows from nothing to half-size 15 and fades from white to
// clear over its 1.5 s, then is gone; with nothing left only the centre and the ring remain.
TEST_F(RadarTest, APulseGrowsFadesAndEnds)
{
  mRadar.AddPulse(mPlayer.mPosition + Fpt3(400, 0, 0), 3.0f);
  mRadar.Update(0.75f);
  ASSERT_EQ(mRadar.PulseCount(), 1u);
  EXPECT_EQ(Width(2), 0.0f) << "born with no size";
  EXPECT_EQ(Colour(2), 0xFFFFFFFFu);
  mRadar.Update(0.75f);
  EXPECT_FLOAT_EQ(Width(2), 15.0f) << "half way: half of 10 x 1.5 on each side";
  EXPECT_EQ(Colour(2), 0x80808080u) << "255 - int(0.5 x 255) in every byte";
  mRadar.Update(0.75f);
  EXPECT_FLOAT_EQ(Width(2), 30.0f);
  EXPECT_EQ(Colour(2), 0u);
  mRadar.Update(0.75f);
  EXPECT_EQ(mRadar.PulseCount(), 0u);
  EXPECT_TRUE(mRadar.mMarks.empty());
  EXPECT_EQ(mRadar.PlayerMarkCount(), 0u);
  EXPECT_EQ(mRadar.Quads().QuadCount(), 2u) << "only the centre and the ring";
}

// A pulse and a beacon 500 units away lie on the rim (61.6), nearer ones at 0.2 a unit; the
// party's mark is green, a beacon's (255, 12, 77, 227); a player in no party (0) is no party
// member even when the local player is in none, and without a beacon is not shown.
TEST_F(RadarTest, FarThingsLieOnTheRimAndMarksShowPartyAndBeaconColours)
{
  mRadar.AddPulse(mPlayer.mPosition + Fpt3(300, 400, 0), 3.0f);
  AddPlayer(1, mPlayer.mPosition + Fpt3(0, -500, 0)).mBeacon = true;
  AddPlayer(2, mPlayer.mPosition + Fpt3(30, 40, 0)).mPartyId = 7;
  AddPlayer(3, mPlayer.mPosition + Fpt3(10, 0, 0));
  mPlayer.mPartyId = 0;
  mRadar.Update(0.1f);
  ASSERT_EQ(mRadar.PulseCount(), 1u);
  ASSERT_EQ(mRadar.PlayerMarkCount(), 1u) << "the beacon only: no party while both are in party 0";
  EXPECT_NEAR(DistanceFromCentre(2), Radar::kRimRadius, 1e-3f);
  EXPECT_NEAR(DistanceFromCentre(3), Radar::kRimRadius, 1e-3f);
  EXPECT_EQ(Colour(3), 0xFFE34D0Cu) << "red 12, green 77, blue 227, alpha 255";
  EXPECT_EQ(Radar::BeaconColour(), 0xFFE34D0Cu);

  mPlayer.mPartyId = 7;
  mRadar.Update(0.1f);
  ASSERT_EQ(mRadar.PlayerMarkCount(), 2u);
  EXPECT_EQ(Colour(3), 0xFFE34D0Cu);
  EXPECT_EQ(Colour(4), Radar::kPartyColour);
  EXPECT_EQ(Radar::kPartyColour, 0xFF00FF00u) << "opaque green";
  EXPECT_NEAR(DistanceFromCentre(4), 10.0f, 1e-3f) << "50 units away";
}

// The spawn point the server shows (1/4) gets a red square until the server clears it.
TEST_F(RadarTest, TheSpawnMarkFollowsTheServer)
{
  Receive(PlayerMessages::SpawnPoint(mPlayer.mPosition + Fpt3(-100, 0, 0)));
  mRadar.Update(0.1f);
  ASSERT_EQ(mRadar.PlayerMarkCount(), 1u);
  EXPECT_EQ(Colour(2), Radar::kSpawnColour);
  EXPECT_EQ(Radar::kSpawnColour, 0xFF0000FFu) << "opaque red";
  EXPECT_NEAR(DistanceFromCentre(2), 20.0f, 1e-3f);
  Receive(PlayerMessages::SpawnPoint(std::nullopt));
  mRadar.Update(0.1f);
  EXPECT_EQ(mRadar.PlayerMarkCount(), 0u);
  EXPECT_EQ(mRadar.Quads().QuadCount(), 2u);
}

// The centre stays put; the ring and every offset turn with the local player's heading.
TEST_F(RadarTest, TheRingTurnsWithTheHeadingAndTheCentreStays)
{
  struct HeadingCase
  {
    float mYaw;
    Point mFirstRingCorner; // relative to the radar's centre
  };
  for (const HeadingCase& c : {HeadingCase{-kPi, {-88, -88}}, HeadingCase{0.0f, {88, 88}},
                               HeadingCase{-kPi / 2, {-88, 88}}})
  {
    mPlayer.mYaw = c.mYaw;
    mRadar.Update(0.1f);
    const SpriteVertex centre = mRadar.Quads().Vertex(0);
    EXPECT_EQ(centre.mX, 235.0f);
    EXPECT_EQ(centre.mY, 900.0f);
    EXPECT_EQ(mRadar.Quads().Vertex(3).mX, 411.0f);
    EXPECT_EQ(mRadar.Quads().Vertex(3).mY, 1076.0f);
    const SpriteVertex ring = mRadar.Quads().Vertex(4);
    EXPECT_NEAR(ring.mX - Radar::kCentre.mX, c.mFirstRingCorner.mX, 1e-3f) << c.mYaw;
    EXPECT_NEAR(ring.mY - Radar::kCentre.mY, c.mFirstRingCorner.mY, 1e-3f) << c.mYaw;
    EXPECT_EQ(ring.mU, 0.0f);
    EXPECT_EQ(ring.mV, 0.0f);
  }
}

// Pulses that are not finite, and pulses beyond the most the radar keeps, are dropped with a log
// line; the frame's work stays bounded.
TEST_F(RadarTest, BadAndFloodingPulsesAreDropped)
{
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  mRadar.AddPulse(Fpt3(kNaN, 0, 0), 3.0f);
  mRadar.AddPulse(mPlayer.mPosition, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(mRadar.mMarks.empty());
  EXPECT_TRUE(mLog.Contains("Dropped a radar pulse: its position or strength is not finite"));
  for (size_t i = 0; i < 2 * Radar::kMaxMarks; ++i)
    mRadar.AddPulse(mPlayer.mPosition, 1.0f);
  EXPECT_EQ(mRadar.mMarks.size(), Radar::kMaxMarks);
  EXPECT_TRUE(mLog.Contains("Dropped a radar pulse: too many pulses show already"));
  mRadar.Update(0.1f);
  EXPECT_EQ(mRadar.PulseCount(), Radar::kMaxMarks);
}
