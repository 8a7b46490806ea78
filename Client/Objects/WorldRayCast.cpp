#include "Client/Objects/WorldRayCast.h"

#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Model/Deformer.h"
#include "Shared/Model/Model.h"
#include "Shared/World/GridTrace.h"
#include "Shared/World/KeySort.h"
#include "Shared/World/RayPrimitives.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace
{
// Voxel values up to this are air or water, which the terrain walk goes through.
constexpr uint32_t kLastWater = 4;
// Below this squared direction length the placed cubes are not tested.
constexpr float kShortestCubeRay = 1.0e-6f;
// A cube hit's point lies this share of the segment inside the cube.
constexpr float kCubePointDepth = 0.001f;

Ipt3 Truncate(Fpt3 point)
{
  return Ipt3(TruncateCoordinate(point.mX), TruncateCoordinate(point.mY), TruncateCoordinate(point.mZ));
}

bool IsFinite(Fpt3 v)
{
  return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ);
}

// A hit of a thing standing in the world at fraction t of the segment start + direction x length.
RayHit BodyHit(RayHitKind kind, float t, Fpt3 start, Fpt3 direction, float length)
{
  RayHit hit;
  hit.mKind = kind;
  hit.mFraction = t;
  hit.mPoint = start + direction * (t * length);
  hit.mCell = Truncate(hit.mPoint);
  return hit;
}

// One cast: the segment and the list it appends to.
class WorldRayCast
{
public:
  WorldRayCast(Fpt3 start, Fpt3 direction, float length, std::vector<RayHit>& hits)
      : mStart(start)
      , mDirection(direction)
      , mLength(length)
      , mEnd(start + direction * length)
      , mPath(mEnd - start)
      , mPathLength(mPath.Length())
      , mHits(hits)
  {
  }

  void Terrain(bool includeWater);
  void Cubes();
  void Players();
  void NPCs();
  void Objects();

  Fpt3 End() const { return mEnd; }

private:
  // The slab test of the segment against the box of that half size around the position: true
  // when the segment meets it before its end.
  bool NearPath(Fpt3 position, float half) const;
  // A skinned body standing at the matrix's position: the box of its animation's bounds, then
  // its triangles; a hit below fraction 1 is added.
  void Body(RayHitKind kind, RayHit::Reference reference, Deformer& body, const Matrix& world, float scale);
  void AddBody(RayHitKind kind, float t, RayHit::Reference reference);
  void WholeObject(Object& object);
  void ObjectParts(Object& object);

  Fpt3 mStart;
  Fpt3 mDirection;
  float mLength;
  Fpt3 mEnd;
  Fpt3 mPath; // end - start
  float mPathLength;
  std::vector<RayHit>& mHits;
};

void WorldRayCast::Terrain(bool includeWater)
{
  if (gVoxelOctree == nullptr)
    return;
  GridTrace::WalkGridCells(mStart, mDirection, mEnd, kMaxSegmentCells, [&](Ipt3 position) {
    Ipt3 cell = position;
    uint32_t value = gVoxelOctree->GetVoxel(cell);
    bool solid = value > kLastWater;
    if (!solid && !(includeWater && value != 0))
      return false;
    RayHit& hit = mHits.emplace_back();
    hit.mKind = eRayHitVoxel;
    hit.mReference.mMaterial = value;
    hit.mCell = position;
    hit.mPoint = Fpt3(float(position.mX), float(position.mY), float(position.mZ));
    hit.mFraction = mPathLength > 0.0f ? (hit.mPoint - mStart).Length() / mPathLength : 0.0f;
    return solid;
  });
}

void WorldRayCast::Cubes()
{
  const float squared = mDirection.Dot(mDirection);
  if (gCubeOctTree == nullptr || !(squared >= kShortestCubeRay) || !(mPathLength > 0.0f))
    return;
  const Fpt3 unit = mDirection * (1.0f / std::max(std::sqrt(squared), 1.0e-8f));
  CubeRayHit cube;
  if (!gCubeOctTree->RayCast(mStart, unit, cube, mPathLength) || !(cube.mDistance < mPathLength))
    return;
  RayHit& hit = mHits.emplace_back();
  hit.mKind = eRayHitCube;
  hit.mReference.mMaterial = uint32_t(cube.mMaterial);
  hit.mFraction = cube.mDistance / mPathLength;
  hit.mPoint = mStart + mDirection * ((hit.mFraction + kCubePointDepth) * mLength);
  hit.mCell = Truncate(hit.mPoint);
}

bool WorldRayCast::NearPath(Fpt3 position, float half) const
{
  const Fpt3 extent(half, half, half);
  float t = 0.0f;
  return RayBoxIntersect(mStart, mPath, position - extent, position + extent, t) && t < 1.0f;
}

void WorldRayCast::AddBody(RayHitKind kind, float t, RayHit::Reference reference)
{
  RayHit& hit = mHits.emplace_back(BodyHit(kind, t, mStart, mDirection, mLength));
  hit.mReference = reference;
}

void WorldRayCast::Players()
{
  if (gEntities == nullptr)
    return;
  for (const std::unique_ptr<Entity>& entity : gEntities->mEntities)
    if (entity->mAlive && entity->mBody.HasModel())
    {
      RayHit::Reference reference;
      reference.mEntity = entity.get();
      Body(eRayHitPlayer, reference, entity->mBody.mBody, entity->mTransform, 1.0f);
    }
}

void WorldRayCast::NPCs()
{
  if (gClientNPCs == nullptr)
    return;
  for (const std::unique_ptr<NPC>& npc : gClientNPCs->mNPCs)
  {
    RayHit::Reference reference;
    reference.mNPC = npc.get();
    Body(eRayHitNPC, reference, npc->mDeformer, npc->mModelView, npc->mScale);
  }
}

void WorldRayCast::Body(RayHitKind kind, RayHit::Reference reference, Deformer& body, const Matrix& world, float scale)
{
  float t = 0.0f;
  if (NearPath(world.mPos, body.BoundsRadius(scale)) && body.RayIntersect(mStart, mPath, world, t, scale) && t < 1.0f)
    AddBody(kind, t, reference);
}

void WorldRayCast::Objects()
{
  if (gObjects == nullptr)
    return;
  const Fpt3 boxMin(std::min(mStart.mX, mEnd.mX), std::min(mStart.mY, mEnd.mY), std::min(mStart.mZ, mEnd.mZ));
  const Fpt3 boxMax(std::max(mStart.mX, mEnd.mX), std::max(mStart.mY, mEnd.mY), std::max(mStart.mZ, mEnd.mZ));
  // Reused from cast to cast: casting is main-thread work and never nests.
  static std::vector<ObjectLooseOcttreeBranch*> branches;
  branches.clear();
  gObjects->Root().FindInBox(branches, boxMax, boxMin);
  for (ObjectLooseOcttreeBranch* branch : branches)
    for (Object* object : branch->mObjects)
    {
      if (object->mModel == nullptr)
        continue;
      if (object->mPartMatrices.empty())
        WholeObject(*object);
      else
        ObjectParts(*object);
    }
}

void WorldRayCast::WholeObject(Object& object)
{
  const Model& model = *object.mModel;
  float t = 0.0f;
  if (!model.RayIntersectBounds(mStart, mPath, object.Position(), t, object.mScale) || !(t < 1.0f) ||
      !model.RayIntersect(mStart, mPath, object.mModelView, t, object.mScale) || !(t < 1.0f))
    return;
  RayHit::Reference reference;
  reference.mObject = &object;
  AddBody(eRayHitObject, t, reference);
}

// Once the box around any part's placement meets the segment, every part is tested on its own and
// each one hit adds a hit.
void WorldRayCast::ObjectParts(Object& object)
{
  const Model& model = *object.mModel;
  const size_t parts = std::min(model.mParts.size(), object.mPartMatrices.size());
  const float reach = object.mScale * model.mBounds.mRadius;
  bool near = false;
  for (size_t i = 0; i < parts && !near; ++i)
    near = NearPath((object.mPartMatrices[i] * object.mModelView).mPos, reach);
  if (!near)
    return;
  RayHit::Reference reference;
  reference.mObject = &object;
  for (size_t j = 0; j < parts; ++j)
  {
    float t = 0.0f;
    if (model.RayIntersect(mStart, mPath, object.mPartMatrices[j] * object.mModelView, t, object.mScale, int(j)) &&
        t < 1.0f)
      AddBody(eRayHitObject, t, reference);
  }
}
} // namespace

void RayCastWorld(Fpt3 start, Fpt3 direction, float length, std::vector<RayHit>& hits, bool includeWater,
                  bool includeLocalPlayer)
{
  WorldRayCast cast(start, direction, length, hits);
  if (!IsFinite(start) || !IsFinite(direction) || !std::isfinite(length) || !IsFinite(cast.End()))
    return;
  cast.Terrain(includeWater);
  cast.Cubes();
  cast.Players();
  if (includeLocalPlayer)
    RayCastLocalPlayer(start, cast.End(), direction, length, hits);
  cast.NPCs();
  cast.Objects();
  if (hits.size() >= 2)
    SortRayHits(std::span<RayHit>(hits), 0, int(hits.size()) - 1);
}

void RayCastLocalPlayer(Fpt3 start, Fpt3 end, Fpt3 direction, float length, std::vector<RayHit>& hits)
{
  if (gLocalPlayer == nullptr || !gLocalPlayer->mAvatar.HasModel())
    return;
  Deformer& body = gLocalPlayer->mAvatar.mBody;
  const Fpt3 path = end - start;
  float t = 0.0f;
  if (!body.RayIntersectBounds(start, path, gLocalPlayer->mPosition, t, 1.0f) || !(t < 1.0f) ||
      !body.RayIntersect(start, path, gLocalPlayer->BodyMatrix(), t, 1.0f) || !(t < 1.0f))
    return;
  hits.push_back(BodyHit(eRayHitLocalPlayer, t, start, direction, length));
}
