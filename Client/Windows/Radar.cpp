/*
 * Turns world positions around the local player into one quad batch and draws it in texture
 * groups. Update clears the batch and appends centre, ring, pulses and then marks; Render finds
 * the pulses and marks by index offset and count, so this order and the two counters must agree
 * with it. Positions go through Offset, which scales and clamps them, and then through the radar's
 * Heading. AddPulse only stores a mark; its quad appears with the next Update, which also ages it.
 */
#include "Client/Windows/Radar.h"

#include "Client/Connection/Connection.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/Entity.h"
#include "Client/Players/EntityManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Text/ColorCode.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

Radar* gRadar = nullptr;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRingHalf = Radar::kCentreSize * 0.5f;
constexpr float kMarkHalf = Radar::kMarkSize * 0.5f;
// The corners of every turned quad, in the batch's vertex order, as multiples of its half size;
// the texture runs from (0, 0) to (1, 1) over them.
constexpr std::array<GuiVector, 4> kCorners = {{{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}};

bool IsFinite(Fpt3 v) { return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ); }

Fpt3 ViewerPosition() { return gLocalPlayer != nullptr ? gLocalPlayer->mPosition : Fpt3(); }

// One corner of a quad: the point relative to the radar's centre.
SpriteVertex Corner(GuiVector point, GuiVector corner, uint32_t colour)
{
  // Texture coordinates come from the unturned corner, -1 giving 0 and 1 giving 1, so the image
  // turns with the quad.
  return SpriteVertex{Radar::kCentre.mX + point.mX,
                      Radar::kCentre.mY + point.mY,
                      SpriteBatch::kDefaultDepth,
                      colour,
                      (corner.mX + 1.0f) * 0.5f,
                      (corner.mY + 1.0f) * 0.5f};
}

// Gamma 2.2 to linear light, truncated: 65 gives 12.6 and so 12.
uint8_t Linear(float component) { return uint8_t(255.0f * std::pow(component / 255.0f, 2.2f)); }
} // namespace

GuiVector Radar::Heading::Turn(GuiVector offset) const
{
  return GuiVector{mCos * offset.mX + mSin * offset.mY, -mSin * offset.mX + mCos * offset.mY};
}

Radar::Radar(VertexBufferPool& pool)
    : mBatch(std::make_unique<SpriteBatch>(pool))
{
  BuildCentre(Heading{});
}

Radar::~Radar() = default;

void Radar::Init()
{
  mCentreTexture = LoadGuiTexture("Textures\\CompassCenter.dds");
  mRingTexture = LoadGuiTexture("Textures\\CompassRing.dds");
  mPulseTexture = LoadGuiTexture("Textures\\pulse.dds");
  mMarkTexture = LoadGuiTexture("Textures\\RadarMark.dds");
  mMarks.clear();
  mSpawnPointShown = false;
  BuildCentre(Heading{});
}

void Radar::BuildCentre(const Heading& radar)
{
  mBatch->Clear();
  mCentreQuad = mBatch->AppendQuad(kCentre.mX - kRingHalf, kCentre.mY - kRingHalf, kCentreSize, kCentreSize, 0.0f,
                                   0.0f, 1.0f, 1.0f);
  std::array<SpriteVertex, 4> ring;
  for (size_t i = 0; i < ring.size(); ++i)
    ring[i] = Corner(radar.Turn(GuiVector{kCorners[i].mX * kRingHalf, kCorners[i].mY * kRingHalf}), kCorners[i],
                     SpriteBatch::kWhite);
  mRingQuad = mBatch->AppendQuadVertices(ring);
  mPulseCount = 0;
  mPlayerMarkCount = 0;
}

uint32_t Radar::BeaconColour()
{
  return PackColor(Linear(65.0f), Linear(148.0f), Linear(242.0f), 255.0f);
}

GuiVector Radar::Offset(Fpt3 viewer, Fpt3 target)
{
  // The difference is viewer minus target, so it points away from the target; the half turn added
  // to the radar's heading puts it right. A target 400 units off along x gives -80, which the rim
  // scales by 0.77 to -61.6.
  GuiVector offset{(viewer.mX - target.mX) * kUnitsPerWorldUnit, (viewer.mY - target.mY) * kUnitsPerWorldUnit};
  const float squared = offset.mX * offset.mX + offset.mY * offset.mY;
  if (squared > kRimRadius * kRimRadius)
  {
    const float scale = kRimRadius / std::sqrt(squared);
    offset = GuiVector{offset.mX * scale, offset.mY * scale};
  }
  return offset;
}

void Radar::AddPulse(Fpt3 position, float strength)
{
  if (!IsFinite(position) || !std::isfinite(strength))
    return Refuse(mBadInput, "its position or strength is not finite");
  // Within 200 world units the divisor stays 1. At 400 units it is 2, so strength 3 is felt as 1.5
  // and lasts 1.5 seconds; strength 10 is felt as 5 but still lasts only 2.
  const float distance = (ViewerPosition() - position).Length() * kFalloff;
  const float felt = strength / std::max(distance, 1.0f);
  // What passes this test has a lifetime above 0.2 seconds, so the rate computed from it below
  // stays finite.
  if (felt <= kFaintest)
    return;
  if (mMarks.size() >= kMaxMarks)
    return Refuse(mFlood, "too many pulses show already");
  const float lifetime = std::min(felt, kLongestPulse);
  mMarks.push_back(RadarMark{felt, 0.0f, lifetime, 1.0f / lifetime, position});
}

// Each reason has its own log, so a flood of pulses cannot hold back the report of a bad one.
void Radar::Refuse(RepeatedFailureLog& log, const char* reason)
{
  uint64_t heldBack = 0;
  if (!log.ShouldReport(RepeatedFailureLog::Clock::now(), heldBack))
    return;
  const std::string more = heldBack ? " (" + std::to_string(heldBack) + " more since the last report)" : "";
  LOG_WARNING(std::string("Dropped a radar pulse: ") + reason + more);
}

void Radar::ReadSpawnPoint()
{
  if (gConnection == nullptr)
    return;
  const std::optional<Fpt3>& spawn = gConnection->mWindows.mSpawnPoint;
  mSpawnPointShown = spawn.has_value();
  if (spawn)
    mSpawnPoint = *spawn;
}

void Radar::Update(float dt)
{
  ReadSpawnPoint();
  const Fpt3 viewer = ViewerPosition();
  const float yaw = gLocalPlayer != nullptr ? gLocalPlayer->mYaw : 0.0f;
  const Heading radar{std::cos(yaw + kPi), std::sin(yaw + kPi)};
  BuildCentre(radar);
  AppendPulses(dt, viewer, radar);
  AppendPlayerMarks(viewer, radar);
}

void Radar::AppendPulses(float dt, Fpt3 viewer, const Heading& radar)
{
  // A mark that ended takes the last one into its place, which is handled next.
  size_t count = mMarks.size();
  for (size_t i = 0; i < count;)
  {
    RadarMark& mark = mMarks[i];
    if (mark.mAge > mark.mLifetime)
    {
      mark = mMarks[--count];
      continue;
    }
    // f runs from 0 to 1 over the lifetime. Halfway, strength 1.5 gives a half size of 7.5 and a
    // grey of 128, which the multiplication below copies into all four bytes, so alpha fades with
    // the colour.
    const float f = mark.mAge * mark.mRate;
    const float half = f * kPulseGrowth * mark.mStrength;
    const uint32_t grey = uint32_t(std::max(255 - int(f * 255.0f), 0)) & 0xFFu;
    const GuiVector at = radar.Turn(Offset(viewer, mark.mPosition));
    mBatch->AppendColoredQuad(kCentre.mX + at.mX - half, kCentre.mY + at.mY - half, 2.0f * half, 2.0f * half,
                              grey * 0x01010101u, 0.0f, 0.0f, 1.0f, 1.0f);
    mark.mAge += dt;
    ++i;
  }
  mMarks.resize(count);
  mPulseCount = uint32_t(count);
}

void Radar::AppendMark(GuiVector offset, const Heading& own, const Heading& radar, uint32_t colour)
{
  std::array<SpriteVertex, 4> corners;
  for (size_t i = 0; i < corners.size(); ++i)
  {
    // The square turns about its own middle first; moving it to the offset before the radar's turn
    // carries it round the centre.
    const GuiVector turned = own.Turn(GuiVector{kCorners[i].mX * kMarkHalf, kCorners[i].mY * kMarkHalf});
    corners[i] = Corner(radar.Turn(GuiVector{offset.mX + turned.mX, offset.mY + turned.mY}), kCorners[i], colour);
  }
  mBatch->AppendQuadVertices(corners);
  ++mPlayerMarkCount;
}

void Radar::AppendPlayerMarks(Fpt3 viewer, const Heading& radar)
{
  const int32_t party = gLocalPlayer != nullptr ? gLocalPlayer->mPartyId : 0;
  if (gEntities != nullptr)
    for (const std::unique_ptr<Entity>& player : gEntities->mEntities)
    {
      // Party 0 counts as no party; without that test all players outside a party would show as
      // members to each other.
      const bool member = player->mPartyId != 0 && player->mPartyId == party;
      if (!member && !player->mBeacon)
        continue;
      // With the radar's turn this adds up to the viewer's yaw minus the player's plus a full
      // circle, so a player facing the same way as the viewer gets an upright mark.
      const Heading own{std::cos(kPi - player->mYaw), std::sin(kPi - player->mYaw)};
      AppendMark(Offset(viewer, player->Position()), own, radar, member ? kPartyColour : BeaconColour());
    }
  // The spawn mark joins the player marks' count, so Render draws it in the same call.
  if (mSpawnPointShown)
    AppendMark(Offset(viewer, mSpawnPoint), Heading{}, radar, kSpawnColour);
}

void Radar::Render()
{
  BindGuiTexture(mCentreTexture);
  DrawGuiQuad(*mBatch, mCentreQuad);
  if (mPulseCount != 0)
  {
    BindGuiTexture(mPulseTexture);
    DrawGuiQuads(*mBatch, kFirstPulseQuad, mPulseCount);
  }
  if (mPlayerMarkCount != 0)
  {
    BindGuiTexture(mMarkTexture);
    DrawGuiQuads(*mBatch, kFirstPulseQuad + mPulseCount * SpriteBatch::kIndicesPerQuad, mPlayerMarkCount);
  }
  BindGuiTexture(mRingTexture);
  DrawGuiQuad(*mBatch, mRingQuad);
}
