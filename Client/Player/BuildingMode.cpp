/*
 * Turns the camera's view ray into the cube, or stretched row of cubes, that the next add or
 * remove request will name. Update leaves the target points, the face quad and the box's vertices
 * behind; Render draws them and the tool actions read them, so both act on the last Update's
 * target. While mDragState is 1 the remove point stays fixed and the ray changes only mExtension,
 * counted in cells of the edit size. Sending a request ends the stretch.
 */
#include "Client/Player/BuildingMode.h"

#include "Client/Input/InputManager.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Player/EditModeTools.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Render/BoxMeshBuilders.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/TextureManager.h"
#include "Client/Sound/SoundManager.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace EditModeTools;

namespace
{
using Subscriber = InputAction::Subscriber;

constexpr const char* kToggleAction = "Building Edit Mode";
constexpr const char* kFaceTexture = "Textures\\FaceSelection.dds";
constexpr const char* kFailureSound = "Material Mining Failure2D";
constexpr const char* kNoMaterialText = "Select a material with mousewheel first before trying to place material";
// The box is drawn a little larger than the cube so that it shows over the cube's faces.
constexpr float kBoxHalf = 0.501f;

float Component(Fpt3 v, int axis)
{
  return axis == 0 ? v.mX : axis == 1 ? v.mY : v.mZ;
}

Fpt3 AxisVector(int axis, float length)
{
  return Fpt3(axis == 0 ? length : 0.0f, axis == 1 ? length : 0.0f, axis == 2 ? length : 0.0f);
}

Ipt3 Truncate(Fpt3 v)
{
  return Ipt3(int32_t(v.mX), int32_t(v.mY), int32_t(v.mZ));
}
} // namespace

BuildingMode::BuildingMode(LocalPlayer& player, InputManager& input, VertexBufferPool& pool)
    : mPlayer(player)
    , mInput(input)
    , mQuads(pool)
{
}

BuildingMode::~BuildingMode()
{
  // The subscribers hold a pointer to this object, so both sets must be let go before it dies.
  if (mActive)
    Subscribe(false);
  if (mToggleSubscribed)
    mInput.GetAction(kToggleAction).Unsubscribe(Subscriber::Bind<&BuildingMode::OnToggle>(this));
}

void BuildingMode::Initialize()
{
  if (!mFaceQuadReserved)
    mFaceQuad = mQuads.ReserveQuad();
  mFaceQuadReserved = true;
  if (gTextureManager != nullptr)
    mFaceTexture = gTextureManager->GetTexture(kFaceTexture, true);
  if (gSound != nullptr)
  {
    mPlaceSound = gSound->GetSound("Material Place2D");
    mMiningSound = gSound->GetSound("Material Mining2D");
  }
  if (!mToggleSubscribed)
    mInput.GetAction(kToggleAction).Subscribe(Subscriber::Bind<&BuildingMode::OnToggle>(this));
  mToggleSubscribed = true;
}

void BuildingMode::Subscribe(bool subscribe)
{
  using B = BuildingMode;
  // The last template argument lets a held key repeat, which material steps and Alternate Click do
  // not. Unsubscribing rebuilds this table, so both directions name the same handlers.
  const ToolAction actions[] = {
    {"Decrease Edit Size", Tool<B, &B::DecreaseEditSize, true>(this)},
    {"Increase Edit Size", Tool<B, &B::IncreaseEditSize, true>(this)},
    {"Remove Material", Tool<B, &B::RemoveCubes, true>(this)},
    {"Add Material", Tool<B, &B::AddCubes, true>(this)},
    {"Next Material", Tool<B, &B::NextMaterial, false>(this)},
    {"Previous Material", Tool<B, &B::PreviousMaterial, false>(this)},
    {"Alternate Click", Tool<B, &B::AlternateClick, false>(this)},
  };
  EditModeTools::Subscribe(mInput, actions, subscribe);
}

bool BuildingMode::OnToggle(InputAction&, int state)
{
  if (state != eInputPress)
    return true;
  if (mActive)
  {
    Disable();
    return true;
  }
  if (gWiringEditMode != nullptr)
    gWiringEditMode->Disable();
  if (mDisableTerrainEdit.IsSet() == 0)
    mDisableTerrainEdit();
  Print("Building Mode Enabled");
  mActive = true;
  // Disable keeps the stretch, so a fresh start has to clear it or the old row would come back.
  mDragState = 0;
  mExtension = mDragAxis = mCrossedFace = Ipt3();
  Subscribe(true);
  return true;
}

void BuildingMode::Disable()
{
  if (!mActive)
    return;
  Print("Building Mode Disabled");
  mActive = false;
  Subscribe(false);
}

Fpt3 BuildingMode::SnapToGrid(Fpt3 position, float size)
{
  // Using floor keeps the cells even below zero: with size 4, 5 gives 4 + 2 = 6 and -1 gives -4 +
  // 2 = -2.
  auto snap = [size](float v) { return std::floor(v / size) * size + size * 0.5f; };
  return Fpt3(snap(position.mX), snap(position.mY), snap(position.mZ));
}

void BuildingMode::Update()
{
  mHasTarget = false;
  mFaceShown = false;
  if (!mActive)
    return;
  if (mDragState == 1)
  {
    UpdateDrag();
    return;
  }
  // The order matters: both picks read mCells, and PickCube runs second because its hit overwrites
  // the terrain's.
  WalkViewRay(mCells, kRayCells);
  PickTerrain();
  PickCube();
  BuildBox();
}

void BuildingMode::PickTerrain()
{
  for (size_t i = kFirstPickedCell; i < mCells.size(); ++i)
  {
    Ipt3 cell = mCells[i];
    if (gVoxelOctree == nullptr || gVoxelOctree->GetVoxel(cell) == 0)
      continue;
    // Both points name the same cell and no face is shown, so a terrain target cannot start a
    // stretch.
    mRemovePoint = mPlacePoint = SnapToGrid(ToFloat(mCells[i]), mCubeSize);
    mHasTarget = true;
    return;
  }
}

// A placed cube the ray enters within the walk's straight length replaces the terrain target:
// the face of the hit cube nearest the hit point decides which cell is removed and which filled.
void BuildingMode::PickCube()
{
  if (gCubeOctTree == nullptr || gGraphics == nullptr || mCells.empty())
    return;
  const Fpt3 camera = gGraphics->mCamera.mPos;
  Fpt3 forward = gGraphics->mCamera.mForward;
  const float squared = forward.Dot(forward);
  if (!(squared >= 1e-6f) || !std::isfinite(squared))
    return;
  forward = forward * (1.0f / std::max(std::sqrt(squared), 1e-8f));
  CubeRayHit hit;
  const float reach = (ToFloat(mCells.back()) - ToFloat(mCells.front())).Length();
  if (!gCubeOctTree->RayCast(camera, forward, hit) || !(hit.mDistance < reach))
    return;
  const Fpt3 point = camera + forward * hit.mDistance;
  const float half = hit.mEdge * 0.5f;
  Fpt3 inward;
  float nearest = 0.0f;
  // Faces run +x, -x, +y, -y, +z, -z, and the first wins a tie. For an edge of 4 centred on (2, 2,
  // 2) and a hit at (4, 2, 3), the squared distance is 1 to the +x centre and 5 to the +z centre,
  // so inward becomes (-1, 0, 0).
  for (int face = 0; face < 6; ++face)
  {
    const int axis = face / 2;
    const float side = face % 2 == 0 ? 1.0f : -1.0f;
    const Fpt3 centre = hit.mCentre + AxisVector(axis, side * half);
    const float distance = (centre - point).Dot(centre - point);
    if (face == 0 || distance < nearest)
    {
      nearest = distance;
      inward = AxisVector(axis, -side);
    }
  }
  // The hit can lie right on a cell border, so both cells are sampled just under half an edge to
  // either side, using the smaller of the two edges. With edit size 1 and a larger cube's +x face
  // at x = 4, 3.5005 snaps to 3.5 for removal and 4.4995 to 4.5 for placing.
  const float depth = std::min(half * 0.999f, mCubeSize * 0.4995f);
  mRemovePoint = SnapToGrid(point + inward * depth, mCubeSize);
  mHitPoint = SnapToGrid(point, mCubeSize);
  mPlacePoint = SnapToGrid(point - inward * depth, mCubeSize);
  mHasTarget = true;
  // A hit cube smaller than the edit cell can leave both points in one cell, which gets no face.
  // Neighbouring cells of the smallest edge are 0.125 apart, 0.0156 squared, and still pass.
  const Fpt3 apart = mRemovePoint - mPlacePoint;
  if (apart.Dot(apart) > 0.01f)
    SetFaceQuad(mHitPoint - Fpt3(std::fabs(inward.mX), std::fabs(inward.mY), std::fabs(inward.mZ)) * (mCubeSize * 0.5f),
                inward);
}

void BuildingMode::UpdateDrag()
{
  const float k = 1.0f / mCubeSize;
  const int32_t cells = std::max(int32_t(kStretchReach * k), kMinStretchCells);
  WalkViewRay(mCells, cells, k);
  Ipt3 base = Truncate(mRemovePoint * k);
  const Ipt3 end = Truncate((mRemovePoint + ToFloat(mExtension) * mCubeSize) * k);
  const int axis = FirstAxis(mDragAxis);
  // Looks for the first ray cell in line with the row's end on the other two axes. Without a drag
  // axis, or without such a cell, the extension stays as it was.
  for (size_t i = kFirstStretchCell; axis >= 0 && i < mCells.size(); ++i)
  {
    Ipt3 cell = mCells[i];
    Ipt3 endCopy = end;
    bool match = true;
    for (int other = 0; other < 3; ++other)
      if (other != axis && Axis(cell, other) != Axis(endCopy, other))
        match = false;
    if (!match)
      continue;
    // Counted from the fixed base: base 2 and cell 5 give 3. The other axes keep their extension,
    // so a row can grow into a block after a change of axis.
    Axis(mExtension, axis) = Axis(cell, axis) - Axis(base, axis);
    // The step into this cell tells which face the ray crossed; the next Alternate Click stretches
    // along it.
    mCrossedFace = ClampUnit(mCells[i] - mCells[i - 1]);
    SetFaceQuad(mRemovePoint + ToFloat(mExtension) * mCubeSize - ToFloat(mCrossedFace) * (mCubeSize * 0.5f),
                ToFloat(mCrossedFace));
    break;
  }
  // The base cube counts too, hence the minus 1: size 4 allows 15 more, and size 0.125 is held to
  // 63 by the limit of 64 cubes.
  const int32_t most = std::min(int32_t(kStretchReach / mCubeSize), 64) - 1;
  for (int a = 0; a < 3; ++a)
    Axis(mExtension, a) = std::clamp(Axis(mExtension, a), -most, most);
  mHasTarget = true;
  mFaceShown = true;
  BuildBox();
}

void BuildingMode::SetFaceQuad(Fpt3 centre, Fpt3 direction)
{
  mFaceShown = true;
  if (!mFaceQuadReserved)
    return;
  const float half = mCubeSize * 0.5f;
  // Rotating the components of an axis vector gives the two other axes: (1, 0, 0) yields (0, 0, 1)
  // and (0, 1, 0). A slanted direction would not give perpendicular sides.
  Fpt3 first(direction.mY, direction.mZ, direction.mX), second(direction.mZ, direction.mX, direction.mY);
  mQuads.SetQuad(mFaceQuad, centre, first, second, half, half, 0.0f, 0.0f, 1.0f, 1.0f);
}

// The box of the cube, or of the stretched row: every axis stretched upward by a positive
// extension and downward by any other.
void BuildingMode::BuildBox()
{
  Fpt3 low(-kBoxHalf * mCubeSize, -kBoxHalf * mCubeSize, -kBoxHalf * mCubeSize);
  Fpt3 high = low * -1.0f;
  if (mDragState == 1)
  {
    const Fpt3 stretch = ToFloat(mExtension) * mCubeSize;
    for (int axis = 0; axis < 3; ++axis)
    {
      const float along = Component(stretch, axis);
      if (along > 0.0f)
        high = high + AxisVector(axis, along);
      else
        low = low - AxisVector(axis, std::fabs(along));
    }
  }
  mBoxVertices.clear();
  mBoxIndices.clear();
  BuildBoxMesh(low, high, mBoxVertices, mBoxIndices);
}

void BuildingMode::Render(GfxTexture* terrainMaterials)
{
  if (!mHasTarget || !mActive || gGraphics == nullptr)
    return;
  auto same = [](const MeshVertex& a, const MeshVertex& b) {
    return a.mPosition == b.mPosition && a.mNormal == b.mNormal;
  };
  if (!std::equal(mBoxVertices.begin(), mBoxVertices.end(), mUploadedVertices.begin(), mUploadedVertices.end(), same))
  {
    // Forgotten before Create, so that a failed upload is tried again on the next frame.
    mUploadedVertices.clear();
    if (mBoxMesh.Create(mBoxVertices, mBoxIndices) < 0)
      return;
    mUploadedVertices = mBoxVertices;
  }
  Matrix world;
  world.mPos = mRemovePoint;
  const SelectionFace face{mFaceShown ? &mQuads : nullptr, mFaceQuad, mFaceTexture};
  DrawSelection(mBoxMesh, world, mPlayer.mInventory.mBuildMaterial, terrainMaterials, face);
}

void BuildingMode::Release()
{
  mBoxMesh.Release();
  // Without this an unchanged box would match the old record and Render would draw the released
  // mesh.
  mUploadedVertices.clear();
}

void BuildingMode::DecreaseEditSize()
{
  // The extension counts cells of the current size, so the size must not change during a stretch.
  if (mDragState == 1)
    return;
  mCubeSize = std::max(mCubeSize * 0.5f, kMinCubeSize);
  Print("Edit size: " + FloatToString(mCubeSize, 2));
  mCubeSize = float(int32_t(mCubeSize * 8.0f + 0.01f)) * 0.125f;
}

void BuildingMode::IncreaseEditSize()
{
  if (mDragState == 1)
    return;
  mCubeSize = std::min(mCubeSize * 2.0f, kMaxCubeSize);
  Print("Edit size: " + FloatToString(mCubeSize, 2));
  mCubeSize = float(int32_t(mCubeSize * 8.0f + 0.01f)) * 0.125f;
}

void BuildingMode::NextMaterial()
{
  Print(TerrainEditMode::StepBuildMaterial(mPlayer.mInventory, true));
}

void BuildingMode::PreviousMaterial()
{
  Print(TerrainEditMode::StepBuildMaterial(mPlayer.mInventory, false));
}

void BuildingMode::AlternateClick()
{
  if (!mFaceShown)
    return;
  if (mDragState == 0)
  {
    mDragState = 1;
    // The points may differ by as little as 0.125, which the cast would cut to 0; scaled it is
    // 125000, and the clamp makes it 1.
    mDragAxis = ClampUnit(Truncate((mPlacePoint - mRemovePoint) * 1000000.0f));
    mExtension = Ipt3();
  }
  else
    mDragAxis = mCrossedFace;
}

Fpt3 BuildingMode::CornerCube() const
{
  if (mDragState == 0)
    return mRemovePoint;
  const Fpt3 stretch = ToFloat(mExtension) * mCubeSize;
  return mRemovePoint + Fpt3(std::min(stretch.mX, 0.0f), std::min(stretch.mY, 0.0f), std::min(stretch.mZ, 0.0f));
}

Ipt3 BuildingMode::Counts() const
{
  // Counts the cubes beyond the base one; the sign can go because CornerCube has already moved to
  // the low end.
  return Ipt3(std::abs(mExtension.mX), std::abs(mExtension.mY), std::abs(mExtension.mZ));
}

// One cube's volume, less what of the material already fills its cell, against the stack carried.
bool BuildingMode::EnoughMaterial() const
{
  const Inventory& inventory = mPlayer.mInventory;
  const int32_t material = inventory.mBuildMaterial;
  float needed = mCubeSize * mCubeSize * mCubeSize;
  std::vector<CubeMaterialVolume> inside;
  if (gCubeOctTree != nullptr)
    gCubeOctTree->CollectMaterials(mPlacePoint, mCubeSize, inside);
  const auto same = std::find_if(inside.begin(), inside.end(), [&](const CubeMaterialVolume& v) {
    return v.mMaterial == material;
  });
  if (same != inside.end())
    needed -= same->mVolume;
  const float held = inventory.GetItemAmount(ObjectID(eMaterial, uint32_t(material)));
  const float scaled = needed * GameRules::Instance().mVoxelMiningScaler;
  if (scaled <= held)
    return true;
  const MaterialData* data = gMaterials != nullptr ? gMaterials->GetMaterial(uint32_t(material)) : nullptr;
  Print("Insufficent " + (data != nullptr ? data->mName : std::to_string(material)) + " to place material. Need " +
        FloatToString(scaled, 2) + ", Have " + FloatToString(held, 2) + ".");
  return false;
}

void BuildingMode::AddCubes()
{
  if (mPlayer.IsInputBlocked())
    return;
  // Tested before EnoughMaterial, which would turn -1 into a huge material number.
  if (mPlayer.mInventory.mBuildMaterial == -1)
  {
    Print(kNoMaterialText);
    PlayNamed(kFailureSound);
    return;
  }
  if (!mHasTarget || !EnoughMaterial())
  {
    PlayNamed(kFailureSound);
    return;
  }
  CubesPacket message;
  // mExtension outlives a stretch, so mGridSize may hold old counts; mGrid tells whether a row is
  // meant.
  message.mGrid = mDragState == 1;
  message.mMaterial = mPlayer.mInventory.mBuildMaterial;
  message.mCubeSize = mCubeSize;
  // A row includes the remove point's own cell, while a lone cube goes to the place point.
  message.mOrigin = mDragState == 1 ? CornerCube() : mPlacePoint;
  message.mGridSize = Counts();
  if (mPlayer.mSend.IsSet() == 0)
    mPlayer.mSend(Encode(eAddCubes, message));
  Play(mPlaceSound);
  mDragState = 0;
}

void BuildingMode::RemoveCubes()
{
  if (mPlayer.IsInputBlocked())
    return;
  if (!mHasTarget)
  {
    PlayNamed(kFailureSound);
    return;
  }
  CubesPacket message;
  message.mGrid = mDragState == 1;
  message.mCubeSize = mCubeSize;
  message.mOrigin = CornerCube();
  message.mGridSize = Counts();
  if (mPlayer.mSend.IsSet() == 0)
    mPlayer.mSend(Encode(eRemoveCubes, message));
  Play(mMiningSound);
  mDragState = 0;
}
