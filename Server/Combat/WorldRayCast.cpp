#include "Server/Combat/WorldRayCast.h"

#include "Server/Combat/CubeMeetsBox.h"
#include "Server/Combat/NPCBodies.h"
#include "Server/Combat/ObjectBranches.h"
#include "Server/Combat/PlayerBodies.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Model/Model.h"
#include "Shared/World/GridTrace.h"

#include <algorithm>
#include <cmath>

namespace {
Ipt3 Truncate(Fpt3 point)
{
  return Ipt3(TruncateCoordinate(point.mX), TruncateCoordinate(point.mY), TruncateCoordinate(point.mZ));
}

// Milliseconds from `from` to `to` on the 32-bit game clock.
int32_t ClockDifference(int64_t to, int32_t from)
{
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// The upright transform of an NPC state: its heading about z at its position.
Matrix HeadingTransform(Fpt3 position, float heading)
{
  Matrix transform;
  float c = std::cos(heading);
  float s = std::sin(heading);
  transform.mRight = Fpt3(c, s, 0.0f);
  transform.mUp = Fpt3(-s, c, 0.0f);
  transform.mForward = Fpt3(0.0f, 0.0f, 1.0f);
  transform.mPos = position;
  return transform;
}
} // namespace

WorldRayCast::WorldRayCast(Fpt3 start, Fpt3 direction, float length, int32_t tick, const NPCBodies* bodies,
                           const ObjectBranches* branches, const PlayerBodies* players)
  : mStart(start), mDirection(direction), mLength(length), mEnd(start + direction * length), mPath(mEnd - start),
    mPathLength(mPath.Length()),
    mBoxMin(std::min(mStart.mX, mEnd.mX), std::min(mStart.mY, mEnd.mY), std::min(mStart.mZ, mEnd.mZ)),
    mBoxMax(std::max(mStart.mX, mEnd.mX), std::max(mStart.mY, mEnd.mY), std::max(mStart.mZ, mEnd.mZ)), mTick(tick),
    mTime(gGameClock), mBodies(bodies), mBranches(branches), mPlayers(players)
{
  int32_t clock = 0;
  mRewind = tick != -1;
  if (mRewind && gServerNPCs != nullptr && gServerNPCs->TickClock(tick, clock))
    mTime = clock;
}

void WorldRayCast::Cast(std::vector<RayHit>& hits)
{
  CastTerrain(hits);
  CastCubes(hits);
  CastPlayers(hits);
  if (mBodies != nullptr && !mRewind)
    CastNPCBodies(hits);
  else
    CastNPCs(hits);
  CastObjects(hits);
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RayHit& a, const RayHit& b) { return a.mFraction < b.mFraction; });
}

void WorldRayCast::CastTerrain(std::vector<RayHit>& hits) const
{
  if (gVoxelTree == nullptr)
    return;
  Fpt3 direction = mPath;
  direction.Normalize();
  GridTrace::WalkGridCells(mStart, direction, mEnd, kMaxTerrainCells, [&](Ipt3 unit) {
    Ipt3 cell(unit.mX >> 1, unit.mY >> 1, unit.mZ >> 1);
    if (!gVoxelTree->IsInsideGuard(cell))
      return false;
    uint32_t value = gVoxelTree->GetCellVoxel(cell);
    if (value == 0)
      return false;
    Fpt3 point(float(unit.mX), float(unit.mY), float(unit.mZ));
    RayHit& hit = hits.emplace_back();
    hit.mKind = RayHit::eVoxel;
    hit.mMaterial = value;
    hit.mFraction = mPathLength > 0.0f ? (point - mStart).Length() / mPathLength : 0.0f;
    hit.mCell = unit;
    hit.mPoint = point;
    return value > kLastWater;
  });
}

void WorldRayCast::CastCubes(std::vector<RayHit>& hits) const
{
  float squared = mDirection.Dot(mDirection);
  if (gCubeTree == nullptr || !(squared >= kShortestCubeRay) || !(mPathLength > 0.0f))
    return;
  Fpt3 unit = mDirection * (1.0f / std::max(std::sqrt(squared), 1.0e-8f));
  CubeRayHit cube;
  if (!gCubeTree->RayCast(mStart, unit, cube, mPathLength) || !(cube.mDistance < mPathLength))
    return;
  float fraction = cube.mDistance / mPathLength;
  RayHit& hit = hits.emplace_back();
  hit.mKind = RayHit::eCube;
  hit.mMaterial = static_cast<uint32_t>(cube.mMaterial);
  hit.mFraction = fraction;
  hit.mPoint = mStart + mDirection * ((fraction + 0.001f) * mLength);
  hit.mCell = Truncate(hit.mPoint);
}

RayHit WorldRayCast::BodyHit(RayHit::Kind kind, float t) const
{
  RayHit hit;
  hit.mKind = kind;
  hit.mFraction = t;
  hit.mPoint = mStart + mDirection * (t * mLength);
  hit.mCell = Truncate(hit.mPoint);
  return hit;
}

bool WorldRayCast::NearPath(Fpt3 position, float half) const
{
  return CubeMeetsBox(position, half, mBoxMin, mBoxMax);
}

bool WorldRayCast::HitsBody(Deformer& deformer, Fpt3 position, const Matrix& world, float scale, float& fraction) const
{
  float t = 0.0f;
  if (!NearPath(position, deformer.BoundsRadius(scale)))
    return false;
  if (!deformer.RayIntersectBounds(mStart, mPath, position, t, scale) || !(t < 1.0f))
    return false;
  if (!deformer.RayIntersect(mStart, mPath, world, t, scale) || !(t < 1.0f))
    return false;
  fraction = t;
  return true;
}

Fpt3 WorldRayCast::PlayerPosition(const User& user) const
{
  const Player& player = *user.GetPlayer();
  const std::vector<MovementRecord>& records = user.mPositionHistory;
  if (!mRewind || records.empty())
    return player.GetPosition();
  for (size_t i = records.size(); i-- > 0;)
  {
    const MovementRecord& record = records[i];
    int32_t since = ClockDifference(mTime, record.mClock);
    if (since < 0)
      continue;
    if (i + 1 == records.size())
      return record.mPosition + record.mVelocity * (float(since) * 0.001f);
    const MovementRecord& next = records[i + 1];
    int32_t span = ClockDifference(next.mClock, record.mClock);
    if (span <= 0)
      return record.mPosition;
    return record.mPosition + (next.mPosition - record.mPosition) * (float(since) / float(span));
  }
  return records.front().mPosition;
}

void WorldRayCast::CastPlayers(std::vector<RayHit>& hits) const
{
  if (mPlayers != nullptr && !mRewind)
  {
    for (const PlayerBodies::Body& body : mPlayers->Bodies())
      if (NearPath(body.mPosition, body.mReach))
        CastPlayer(*body.mUser, hits);
    return;
  }
  if (gUsers == nullptr)
    return;
  for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
    CastPlayer(*user, hits);
}

void WorldRayCast::CastPlayer(User& user, std::vector<RayHit>& hits) const
{
  Player* player = user.GetPlayer();
  if (player == nullptr || !player->mAlive || !user.HasAvatarModel())
    return;
  Matrix world = player->mModelView;
  world.mPos = PlayerPosition(user);
  float t = 0.0f;
  if (!HitsBody(user.mAvatar, world.mPos, world, 1.0f, t))
    return;
  RayHit& hit = hits.emplace_back(BodyHit(RayHit::ePlayer, t));
  hit.mPlayer = player;
}

void WorldRayCast::CastNPCs(std::vector<RayHit>& hits) const
{
  if (gServerNPCs == nullptr)
    return;
  int32_t back = mRewind ? gServerNPCs->TicksBack(mTick) : 0;
  for (const std::unique_ptr<NPC>& npc : gServerNPCs->NPCs())
  {
    if (!npc->mAlive)
      continue;
    const NPC::Snapshot* state =
      mRewind && npc->mHistoryFull
        ? &npc->History()[size_t(WrapIndex(int64_t(npc->mHistoryIndex) - 1 - back, NPC::kHistorySize))]
        : nullptr;
    if (!NearPath(state != nullptr ? state->mPosition : npc->Position(), npc->mDeformer.BoundsRadius(npc->mScale)))
      continue;
    CastNPC(*npc, state != nullptr ? HeadingTransform(state->mPosition, state->mHeading) : npc->mModelView, hits);
  }
}

void WorldRayCast::CastNPCBodies(std::vector<RayHit>& hits) const
{
  const std::vector<NPCBodies::Body>& bodies = mBodies->Bodies();
  for (uint32_t index : mBodies->Near(mBoxMin, mBoxMax))
    if (bodies[index].mNPC->mAlive)
      CastNPC(*bodies[index].mNPC, bodies[index].mNPC->mModelView, hits);
}

void WorldRayCast::CastNPC(NPC& npc, const Matrix& world, std::vector<RayHit>& hits) const
{
  float t = 0.0f;
  if (!HitsBody(npc.mDeformer, world.mPos, world, npc.mScale, t))
    return;
  RayHit& hit = hits.emplace_back(BodyHit(RayHit::eNPC, t));
  hit.mNPC = &npc;
}

void WorldRayCast::CastObjects(std::vector<RayHit>& hits) const
{
  if (gObjects == nullptr)
    return;
  std::vector<ObjectLooseOcttreeBranch*> walked;
  if (mBranches == nullptr || mRewind)
    gObjects->Root().FindInBox(walked, mBoxMax, mBoxMin);
  const std::vector<ObjectLooseOcttreeBranch*>& branches =
    mBranches == nullptr || mRewind ? walked : mBranches->FindInBox(mBoxMax, mBoxMin);
  for (ObjectLooseOcttreeBranch* branch : branches)
    for (Object* object : branch->mObjects)
    {
      if (object->mModel == nullptr)
        continue;
      if (object->mMeshAnimations.empty())
        CastObject(*object, hits);
      else
        CastObjectMeshes(*object, hits);
    }
}

void WorldRayCast::CastObject(const Object& object, std::vector<RayHit>& hits) const
{
  const Model& model = *object.mModel;
  float t = 0.0f;
  if (!NearPath(object.mModelView.mPos, model.mBounds.mRadius * object.mScale) ||
      !model.RayIntersectBounds(mStart, mPath, object.mModelView.mPos, t, object.mScale) || !(t < 1.0f))
    return;
  if (!model.RayIntersect(mStart, mPath, object.mModelView, t, object.mScale) || !(t < 1.0f))
    return;
  RayHit& hit = hits.emplace_back(BodyHit(RayHit::eObject, t));
  hit.mObject = const_cast<Object*>(&object);
}

void WorldRayCast::CastObjectMeshes(const Object& object, std::vector<RayHit>& hits) const
{
  const Model& model = *object.mModel;
  size_t meshes = std::min(model.mParts.size(), object.mMeshAnimations.size());
  bool boundsHit = false;
  for (size_t j = 0; j < meshes && !boundsHit; ++j)
  {
    Fpt3 meshPosition = (object.mMeshAnimations[j] * object.mModelView).mPos;
    float t = 0.0f;
    boundsHit = model.RayIntersectBounds(mStart, mPath, meshPosition, t, object.mScale) && t < 1.0f;
  }
  if (!boundsHit)
    return;
  for (size_t k = 0; k < meshes; ++k)
  {
    Matrix world = object.mMeshAnimations[k] * object.mModelView;
    float t = 0.0f;
    if (!model.RayIntersect(mStart, mPath, world, t, object.mScale, int(k)) || !(t < 1.0f))
      continue;
    RayHit& hit = hits.emplace_back(BodyHit(RayHit::eObject, t));
    hit.mObject = const_cast<Object*>(&object);
  }
}

void RayCastWorld(Fpt3 start, Fpt3 direction, float length, std::vector<RayHit>& hits, int32_t tick,
                  const NPCBodies* bodies, const ObjectBranches* branches, const PlayerBodies* players)
{
  WorldRayCast(start, direction, length, tick, bodies, branches, players).Cast(hits);
}
