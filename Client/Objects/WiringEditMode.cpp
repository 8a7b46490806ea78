/*
 * Turns key presses and the point under the crosshair into wire requests for the server, without
 * touching the wire list itself. Each frame CalcWires lets the wiring manager rebuild its ribbons
 * and hover, then Calc replaces mCurrent from that hover or from a ray and rebuilds the markers
 * and the preview cable. The key handlers act on mCurrent and mSource as the last frame left them,
 * and Connect copies the first into the second to start or continue a wire. The render steps draw
 * from what the last Calc built, so they check the mode again.
 */
#include "Client/Objects/WiringEditMode.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/BoxMeshBuilders.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/GridTrace.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>

WiringEditMode* gWiringEditMode = nullptr;

namespace
{
using Subscriber = InputAction::Subscriber;

constexpr const char* kWiringModeAction = "Wiring Mode";
constexpr const char* kPlaceAction = "Object Place";
constexpr const char* kRotateAction = "Object Rotate";
constexpr const char* kExitAction = "Exit Menu";
constexpr uint32_t kAllFaces = 63;
constexpr uint32_t kTextureSlot = 0;

void Print(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddItem(text);
}

bool IsPowered(const ObjectData& type)
{
  return type.mPowerSink || type.mPowerSource || type.mPowerJunction;
}

// Cells are one unit wide with their lowest corner at the grid position: cell (3, -2, 0) gives
// (3.5, -1.5, 0.5).
Fpt3 CellCentre(Ipt3 cell)
{
  return Fpt3(float(cell.mX) + 0.5f, float(cell.mY) + 0.5f, float(cell.mZ) + 0.5f);
}

WiringPick FreeCell(Ipt3 cell)
{
  WiringPick pick;
  pick.mKind = WiringPick::eFreeCell;
  pick.mPoint = CellCentre(cell);
  return pick;
}

// The index must lie inside the path. In a path of four points, 0 and 3 are ends and 1 and 2 are
// midpoints. mObjectID stays 0, so a connection to a wire point names no object, even where an
// object holds that end.
WiringPick WirePoint(const Wire& wire, size_t index)
{
  WiringPick pick;
  pick.mKind = WiringPick::eWirePoint;
  pick.mWireID = wire.mID;
  pick.mPointIndex = int32_t(index);
  pick.mMidpoint = index != 0 && index + 1 != wire.mPoints.size();
  pick.mPoint = wire.mPoints[index];
  return pick;
}
} // namespace

WiringEditMode::WiringEditMode(InputManager& input, WiringManager& wires, VertexBufferPool& pool)
    : mInput(input)
    , mWires(wires)
    , mPreview(pool)
{
}

// The input actions hold handlers bound to this object, so they must be let go before it dies. The
// editing handlers are released even if the mode is already off.
WiringEditMode::~WiringEditMode()
{
  SubscribeEditing(false);
  if (mSubscribed)
    mInput.GetAction(kWiringModeAction).Unsubscribe(Subscriber::Bind<&WiringEditMode::OnWiringModeKey>(this));
}

void WiringEditMode::Initialize()
{
  // Disable clears only the source, and only when the mode was on, so both picks are reset here as
  // well.
  Disable();
  mSource = WiringPick();
  mCurrent = WiringPick();
  if (!mSubscribed)
    mInput.GetAction(kWiringModeAction).Subscribe(Subscriber::Bind<&WiringEditMode::OnWiringModeKey>(this));
  mSubscribed = true;
  if (gTextureManager != nullptr)
    mCableTexture = gTextureManager->GetTexture(WiringManager::kCableTexture, true);
}

void WiringEditMode::Enable()
{
  if (mActive)
    return;
  // Set before the other modes are told to leave, so that a call back into Enable returns at once.
  mActive = true;
  // Callback::IsSet is a status here: 0 means a handler is installed. WiringPick::IsSet is an
  // ordinary bool, so the two tests read opposite ways.
  if (mLeaveOtherModes.IsSet() == 0)
    mLeaveOtherModes();
  Print("Wiring edit mode enabled");
  SubscribeEditing(true);
}

void WiringEditMode::Disable()
{
  if (!mActive)
    return;
  mActive = false;
  Print("Wiring edit mode disabled");
  SubscribeEditing(false);
  mSource = WiringPick();
}

void WiringEditMode::SubscribeEditing(bool subscribe)
{
  // One table serves both directions, so a handler added here is also released. The subscribers
  // are bound afresh on each call, so Unsubscribe has to match them by object and method, not by
  // identity.
  const std::pair<const char*, Subscriber> handlers[] = {
    {kExitAction, Subscriber::Bind<&WiringEditMode::OnExitMenu>(this)},
    {kPlaceAction, Subscriber::Bind<&WiringEditMode::OnConnect>(this)},
    {kRotateAction, Subscriber::Bind<&WiringEditMode::OnRotateAction>(this)},
  };
  for (const auto& [action, handler] : handlers)
  {
    if (subscribe)
      mInput.GetAction(action).Subscribe(handler);
    else
      mInput.GetAction(action).Unsubscribe(handler);
  }
}

bool WiringEditMode::OnWiringModeKey(InputAction&, int state)
{
  if (state != eInputPress || (gLocalPlayer != nullptr && gLocalPlayer->IsInputBlocked()))
    return true;
  if (mActive)
    Disable();
  else
    Enable();
  return true;
}

bool WiringEditMode::OnConnect(InputAction&, int state)
{
  if (state == eInputPress)
    Connect();
  return true;
}

bool WiringEditMode::OnRotateAction(InputAction&, int state)
{
  if (state != eInputPress)
    return true;
  const WiringHover& hover = mWires.Hover();
  // The order matters: a wire being laid is dropped before anything is cut or the mode is left, so
  // one press does one thing. Segment s is the piece between points s and s + 1. The cut is only
  // requested; the wire stays listed until the server's answer changes it.
  if (mSource.IsSet())
    mSource = WiringPick();
  else if (hover.mHovered && mSend.IsSet() == 0)
    mSend(Encode(WireRemovePacket{hover.mWire->mID, int32_t(hover.mSegment)}));
  else if (!hover.mHovered)
    Disable();
  return true;
}

bool WiringEditMode::OnExitMenu(InputAction&, int state)
{
  if (state == eInputPress)
    Disable();
  return true;
}

void WiringEditMode::Connect()
{
  if (!mCurrent.IsSet())
  {
    Print("Invalid Destination point");
    return;
  }
  // Checked before the source is looked at, so a midpoint can neither start nor end a segment.
  if (mCurrent.mKind == WiringPick::eWirePoint && mCurrent.mMidpoint)
  {
    Print("Can not connect to wire midpoint. Use a junction box to attach multiple loads to one wire.");
    return;
  }
  if (!mSource.IsSet())
  {
    mSource = mCurrent;
    return;
  }
  // The limit is squared: 0.05 is a distance of about 0.22, while neighbouring cell centres lie 1
  // apart and count as different. The source is checked again because its wire or object may have
  // gone since it was chosen.
  if ((mSource.mPoint - mCurrent.mPoint).Scaler() < kSamePointSquared || !IsValid(mSource))
  {
    mSource = WiringPick();
    return;
  }
  if (!IsValid(mCurrent))
  {
    Print("Invalid Destination point");
    mSource = WiringPick();
    return;
  }
  if (mSend.IsSet() == 0)
    mSend(Encode(WireConnectPacket{mSource.mPoint, mSource.mObjectID, mCurrent.mPoint, mCurrent.mObjectID}));
  // The end just laid becomes the next start, so a path is built press by press. Reaching a
  // powered object or a loose wire end finishes the wire.
  mSource = mCurrent;
  if (mCurrent.mKind == WiringPick::ePoweredObject || IsAtFreeWireEnd(mCurrent.mPoint))
    mSource = WiringPick();
}

// A wire point is valid while its wire is listed; a powered object while it stands in the world.
bool WiringEditMode::IsValid(const WiringPick& pick) const
{
  if (pick.mKind == WiringPick::eWirePoint)
    return mWires.FindWire(pick.mWireID) != nullptr;
  if (pick.mKind == WiringPick::ePoweredObject)
  {
    // Looked up again by ID instead of trusting the pick's mType, as the object may have left the
    // world since. Without an object manager the pick is invalid.
    const Object* object = gObjects != nullptr ? gObjects->FindObject(pick.mObjectID) : nullptr;
    return object != nullptr && IsPowered(object->Type());
  }
  // Free cells pass, and so does an unset pick; callers test IsSet first.
  return true;
}

// Compares positions because loose ends are not snapped to: while a source is set, such an end is
// picked as a plain free cell.
bool WiringEditMode::IsAtFreeWireEnd(Fpt3 point) const
{
  for (const auto& wire : mWires.Wires())
  {
    if (wire->mPoints.empty())
      continue;
    if ((wire->mStartObject == 0 && (wire->mPoints.front() - point).Scaler() < kSamePointSquared) ||
        (wire->mEndObject == 0 && (wire->mPoints.back() - point).Scaler() < kSamePointSquared))
      return true;
  }
  return false;
}

void WiringEditMode::CalcWires(const WiringManager::View& view)
{
  // The wires go first because Calc reads the hover they leave. With a source set the hover is
  // off, so the destination comes from the ray.
  mWires.Calc(view, mActive && !mSource.IsSet());
  Calc(view.mCamera, view.mDirection);
}

void WiringEditMode::Calc(Fpt3 camera, Fpt3 direction)
{
  if (!mActive)
    return;
  mMarkerVertices.clear();
  mMarkerIndices.clear();
  if (mSource.mKind == WiringPick::eFreeCell)
    AddMarker(mSource.mPoint);
  // Rebuilt from nothing each frame, so a look at empty sky leaves no pick.
  mCurrent = WiringPick();
  if (!PickHoveredPoint())
    PickAlongRay(camera, direction);
  if (mCurrent.mKind == WiringPick::eFreeCell)
    SnapToWirePoints();
  if (mCurrent.mKind == WiringPick::eWirePoint || mCurrent.mKind == WiringPick::eFreeCell)
    AddMarker(mCurrent.mPoint);
  mPreview.Clear();
  if (mSource.IsSet() && mCurrent.IsSet())
  {
    CableVertex quad[CableSegment::kQuadVertices];
    WiringManager::AddCableSegment(quad, mSource.mPoint, mCurrent.mPoint, camera);
    mPreview.AppendQuadVertices(quad);
  }
}

bool WiringEditMode::PickHoveredPoint()
{
  const WiringHover& hover = mWires.Hover();
  if (!hover.mHovered)
    return false;
  // Segment 2 with its second end gives point 3. The bound matters when a shorter path has arrived
  // since the hover test; the pick then stays unset, yet the result is still true and no ray is
  // cast.
  size_t index = size_t(hover.mSegment) + (hover.mSecondEnd ? 1 : 0);
  if (index < hover.mWire->mPoints.size())
    mCurrent = WirePoint(*hover.mWire, index);
  return true;
}

// Players and NPCs are looked through; the first powered object, terrain or cube decides. In
// front of terrain the pick is the cell before the hit one on the walk, in front of a cube the
// last free cell before it.
void WiringEditMode::PickAlongRay(Fpt3 camera, Fpt3 direction)
{
  std::vector<RayHit> hits;
  RayCastWorld(camera, direction, kPickLength, hits, false, false);
  for (const RayHit& hit : hits)
  {
    if (hit.mKind == eRayHitObject)
    {
      const Object* object = hit.mReference.mObject;
      // An object without power still stops the search, leaving no pick, so nothing behind it can
      // be chosen.
      if (object != nullptr && IsPowered(object->Type()))
      {
        mCurrent.mKind = WiringPick::ePoweredObject;
        mCurrent.mObjectID = object->mID;
        mCurrent.mType = &object->Type();
        mCurrent.mPoint = hit.mPoint;
      }
      return;
    }
    if (hit.mKind == eRayHitVoxel)
    {
      // Walks the same segment as the ray cast, so the hit cell should turn up in the list and the
      // one before it is the free cell in front. If the very first cell was hit, there is none
      // before it and that cell itself is taken.
      mCells.clear();
      TraceVoxelSegment(mCells, camera, direction, camera + direction * kPickLength);
      auto found = std::find(mCells.begin(), mCells.end(), hit.mCell);
      if (found != mCells.end())
        mCurrent = FreeCell(found == mCells.begin() ? *found : *(found - 1));
      return;
    }
    if (hit.mKind == eRayHitCube)
    {
      mCells.clear();
      // The walk stops at the hit: a fraction of 0.1 walks 15 of the 150 units. Its last cell is
      // taken as the cube's, so the one before it is picked, or the only cell if the walk has just
      // one.
      TraceVoxelSegment(mCells, camera, direction, camera + direction * (hit.mFraction * kPickLength));
      if (!mCells.empty())
        mCurrent = FreeCell(mCells.size() > 1 ? mCells[mCells.size() - 2] : mCells.back());
      return;
    }
  }
}

// A free cell at an attached wire end takes that end; one at an inner point takes the point, as a
// midpoint, keeping the cell's position (a later wire may take it over).
void WiringEditMode::SnapToWirePoints()
{
  // Copied because mCurrent is overwritten below, while later wires must still be measured from
  // the original cell. The squared limit of 0.5 is about 0.71 units: an end 0.6 away along one
  // axis (0.36) snaps, one 0.5 away along two axes (0.5) does not.
  const Fpt3 cell = mCurrent.mPoint;
  auto near = [&](Fpt3 point) { return (point - cell).Scaler() < kSnapSquared; };
  for (const auto& wire : mWires.Wires())
  {
    const std::vector<Fpt3>& points = wire->mPoints;
    if (points.empty())
      continue;
    if (wire->mStartObject != 0 && near(points.front()))
    {
      mCurrent = WirePoint(*wire, 0);
      return;
    }
    if (wire->mEndObject != 0 && near(points.back()))
    {
      mCurrent = WirePoint(*wire, points.size() - 1);
      return;
    }
    // No return here, so an attached end of a later wire can still replace the midpoint. Paths of
    // two points have no inner point and skip the loop.
    for (size_t i = 1; i + 1 < points.size(); ++i)
      if (near(points[i]))
      {
        mCurrent = WirePoint(*wire, i);
        mCurrent.mPoint = cell;
      }
  }
}

void WiringEditMode::AddMarker(Fpt3 centre)
{
  AddCubeFaces(mMarkerVertices, mMarkerIndices, centre, kAllFaces);
}

void WiringEditMode::RenderPreview()
{
  // The picks are tested again because a key press after the last Calc may have dropped the source
  // while the batch still holds its cable.
  if (!mActive || !mSource.IsSet() || !mCurrent.IsSet() || gGraphics == nullptr ||
      gGraphics->mBindParticleShader.IsSet() != 0)
    return;
  gDevice->SetTexture(ePixelStage, kTextureSlot, mCableTexture != nullptr ? mCableTexture->GetView() : nullptr);
  if (gGraphics->mBindParticleShader((mSource.mPoint + mCurrent.mPoint) * 0.5f, Graphics::kUnlitParticles) == 0)
    mPreview.Draw();
}

void WiringEditMode::RenderMarkers(GfxTexture* terrainMaterials)
{
  if (!mActive || gGraphics == nullptr)
    return;
  auto same = [](const MeshVertex& a, const MeshVertex& b) {
    return a.mPosition == b.mPosition && a.mNormal == b.mNormal;
  };
  // The mesh is made anew only when the markers moved or their number changed. Indices need no
  // comparison, as the same AddCubeFaces calls produce both lists.
  if (!std::equal(mMarkerVertices.begin(), mMarkerVertices.end(), mMeshVertices.begin(), mMeshVertices.end(), same))
  {
    mMeshVertices = mMarkerVertices;
    if (mMarkerMesh.Create(mMarkerVertices, mMarkerIndices) < 0)
      return;
  }
  BoxelRenderer* boxes = gGraphics->GetBoxelRenderer();
  if (mMarkerIndices.empty() || boxes == nullptr ||
      boxes->Begin(Matrix(), gGraphics->mView, gGraphics->mProjection, kMarkerMaterial) < 0)
    return;
  boxes->BindShaders();
  mMarkerMesh.Bind();
  gDevice->SetTexture(ePixelStage, kTextureSlot, terrainMaterials);
  gSamplerStates->Bind(kTextureSlot, SamplerStates::kLinearWrap);
  // Both markers share one draw, so a midpoint under the crosshair makes the source's marker faint
  // too.
  const bool faint = mCurrent.mKind == WiringPick::eWirePoint && mCurrent.mMidpoint;
  boxes->mDrawValue[0].mValues[0] = faint ? kMidpointMarkerOpacity : kMarkerOpacity;
  if (boxes->UploadDrawValue() == 0)
    gDevice->DrawIndexed(uint32_t(mMarkerMesh.mIndexCount), 0, 0);
}

void WiringEditMode::Release()
{
  mMarkerMesh.Release();
  // Forgetting the vertices makes the next comparison fail, so RenderMarkers builds the mesh again
  // if markers are shown.
  mMeshVertices.clear();
}
