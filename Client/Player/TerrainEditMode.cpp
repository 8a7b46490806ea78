/*
 * Runs the terrain editing tool: each frame a ray along the view picks a target cell or stretches
 * a box from the last target, a stale preview is rebuilt, and drawing uploads the result when
 * needed. Input actions change the size, shape, distance and collision mode, or send a mine or
 * place request for the current target. Target, extension, drag state and face flag are shared by
 * picking, drawing and sending, so an edit acts on what the last update left there. The helpers in
 * the unnamed namespace turn marked preview blocks into grids and face masks for the mesh.
 */
#include "Client/Player/TerrainEditMode.h"

#include "Client/Effects/ParticleSystem.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Player/EditModeTools.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/BoxMeshBuilders.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/TextureManager.h"
#include "Client/Sound/SoundManager.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/TerrainEdit.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

using namespace EditModeTools;

namespace
{
using Subscriber = InputAction::Subscriber;

constexpr const char* kToggleAction = "Edit Mode";
constexpr const char* kFaceTexture = "Textures\\FaceSelection.dds";
constexpr const char* kFailureSound = "Material Mining Failure2D";
constexpr const char* kNoMaterialText = "Select a material with mousewheel first before trying to place material";
constexpr int32_t kLeafEdge = VoxelChunk::kEdge;
// The neighbourhood of a preview leaf: its 16 cells with 8 of each neighbour around them.
constexpr int32_t kGridEdge = 32;
constexpr int32_t kGridBorder = 8;
// The preview position of the target's cell.
constexpr int32_t kPickedCell = 8;
// Debris is thrown from the preview positions 0..31 on each axis.
constexpr int32_t kDebrisSpan = 32;
// Voxel values above this are solid ground (1 to 4 are water).
constexpr uint32_t kHighestWater = 4;

int32_t FloorMod(int32_t v, int32_t m)
{
  // The remainder of a negative value is negative in C++: -1 % 16 is -1, which comes back as 15.
  const int32_t r = v % m;
  return r < 0 ? r + m : r;
}

// Lowers a component to an even number.
int32_t FloorEven(int32_t v)
{
  // The shift rounds down below zero too: -3 becomes -4, where -3 / 2 * 2 would give -2.
  return (v >> 1) * 2;
}

uint32_t WorldVoxel(Ipt3 position)
{
  return gVoxelOctree != nullptr ? gVoxelOctree->GetVoxel(position) : 0;
}

bool CubeAt(Ipt3 cell)
{
  return gCubeOctTree != nullptr && gCubeOctTree->IsSolid(ToFloat(cell) + Fpt3(0.5f, 0.5f, 0.5f));
}

// A preview leaf's block back to all empty; its storage is kept.
void ClearBlocks(EditVoxelBranch& branch)
{
  if (branch.mChunk)
  {
    VoxelChunk& chunk = *branch.mChunk;
    // With zero bits per index one palette entry stands for the whole block, so a single 0 empties
    // it without touching cells.
    chunk.mBitsPerIndex = 0;
    chunk.mPalette.clear();
    chunk.mPalette.push_back(0);
    chunk.mIndices.clear();
    chunk.mHashValid = false;
  }
  for (EditVoxelBranch* child : branch.mChildren)
    if (child != nullptr)
      ClearBlocks(*child);
}

bool IsEmpty(const VoxelChunk& chunk)
{
  return chunk.mBitsPerIndex == 0 && (chunk.mPalette.empty() || chunk.mPalette[0] == 0);
}

// The marks of one leaf block, unpacked: 1 for a marked cell, at x + 16 y + 256 z.
void UnpackMarks(const VoxelChunk& chunk, uint8_t* marks)
{
  if (chunk.mBitsPerIndex == 0)
  {
    std::fill_n(marks, VoxelChunk::kCells, IsEmpty(chunk) ? 0 : 1);
    return;
  }
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    marks[p] = chunk.mPalette[chunk.GetIndex(p)] != 0 ? 1 : 0;
}

// One run of a grid row along x: grid cells [mFirst, mFirst + mLength) come from the cells
// from mCell on of the x neighbour mNeighbour (0 lower, 1 the leaf, 2 upper).
struct GridRun
{
  int32_t mNeighbour;
  int32_t mFirst;
  int32_t mCell;
  int32_t mLength;
};
// With a leaf of 16 and a border of 8, grid cells 1..7 come from cells 9..15 of the lower
// neighbour, 8..23 from the leaf and 24..30 from cells 0..6 of the upper one. Grid cells 0 and 31
// stay 0.
constexpr GridRun kGridRuns[] = {
  {0, 1, kLeafEdge - kGridBorder + 1, kGridBorder - 1},
  {1, kGridBorder, 0, kLeafEdge},
  {2, kGridBorder + kLeafEdge, 0, kGridBorder - 1},
};

// The neighbour along an axis that holds grid coordinate g, and its cell there.
int32_t GridNeighbour(int32_t g)
{
  return g < kGridBorder ? 0 : g < kGridBorder + kLeafEdge ? 1 : 2;
}
int32_t GridCell(int32_t g)
{
  return FloorMod(g - kGridBorder, kLeafEdge);
}

// The leaf's cells with 7 of every neighbour's around them (grid cells 1..30), 0 where a
// neighbour is missing, copied row by row from the unpacked marks of the 27 blocks.
void GatherPreviewGrid(const std::array<const uint8_t*, EditVoxelBranch::kNeighbourSlots>& around,
                       std::vector<uint8_t>& grid)
{
  grid.assign(size_t(kGridEdge) * kGridEdge * kGridEdge, 0);
  for (int32_t z = 1; z < kGridEdge - 1; ++z)
    for (int32_t y = 1; y < kGridEdge - 1; ++y)
    {
      // A slot is the x neighbour plus 3 times the y plus 9 times the z neighbour, so the leaf
      // itself is 1 + 3 + 9 = 13. This must match the order in which GatherNeighbourChunks fills
      // its slots.
      const int32_t slotYZ = 3 * GridNeighbour(y) + 9 * GridNeighbour(z);
      const int32_t rowStart = kLeafEdge * (GridCell(y) + kLeafEdge * GridCell(z));
      uint8_t* row = &grid[kGridEdge * (size_t(y) + kGridEdge * size_t(z))];
      for (const GridRun& run : kGridRuns)
        if (const uint8_t* marks = around[size_t(run.mNeighbour + slotYZ)])
          std::copy_n(marks + rowStart + run.mCell, run.mLength, row + run.mFirst);
    }
}

// The faces of a marked cell that border an empty one: bits +x, +y, +z, -x, -y, -z.
uint32_t FaceMask(const std::vector<uint8_t>& grid, int32_t x, int32_t y, int32_t z)
{
  // There is no bounds check: the cells passed in lie at 8..23, so the neighbours read stay within
  // 7..24 of the 32.
  auto at = [&](int32_t gx, int32_t gy, int32_t gz) {
    return grid[size_t(gx) + kGridEdge * (size_t(gy) + kGridEdge * size_t(gz))];
  };
  if (at(x, y, z) == 0)
    return 0;
  // A cell marked alone gives 63, all six faces; with a marked neighbour at +x it gives 62, so
  // faces inside the shape are left out.
  return (at(x + 1, y, z) == 0 ? 1u : 0u) | (at(x, y + 1, z) == 0 ? 2u : 0u) | (at(x, y, z + 1) == 0 ? 4u : 0u) |
         (at(x - 1, y, z) == 0 ? 8u : 0u) | (at(x, y - 1, z) == 0 ? 16u : 0u) | (at(x, y, z - 1) == 0 ? 32u : 0u);
}
} // namespace

TerrainEditMode::TerrainEditMode(LocalPlayer& player, InputManager& input, VertexBufferPool& pool)
    : mPlayer(player)
    , mInput(input)
    , mQuads(pool)
{
  // Leaves of 16 cells sit at level 1 and each level doubles the edge, so level 4 spans 128 cells,
  // the -64..63 of the preview.
  mPreviewRoot.mLevel = kPreviewRootLevel;
}

TerrainEditMode::~TerrainEditMode()
{
  // The bindings hold a raw pointer to this object, so those still subscribed must go before it
  // does.
  if (mActive)
    Subscribe(false);
  if (mToggleSubscribed)
    mInput.GetAction(kToggleAction).Unsubscribe(Subscriber::Bind<&TerrainEditMode::OnToggle>(this));
}

void TerrainEditMode::Initialize()
{
  // The two flags let this run again without a second subscription or a second reserved quad; the
  // texture and sounds are looked up anew.
  if (!mToggleSubscribed)
    mInput.GetAction(kToggleAction).Subscribe(Subscriber::Bind<&TerrainEditMode::OnToggle>(this));
  mToggleSubscribed = true;
  if (gTextureManager != nullptr)
    mFaceTexture = gTextureManager->GetTexture(kFaceTexture, true);
  if (gSound != nullptr)
  {
    mPlaceSound = gSound->GetSound("Material Place2D");
    mMiningSound = gSound->GetSound("Material Mining2D");
  }
  if (!mFaceQuadReserved)
    mFaceQuad = mQuads.ReserveQuad();
  mFaceQuadReserved = true;
}

void TerrainEditMode::Enable()
{
  if (mActive)
    return;
  mActive = true;
  Print("Editing mode enabled");
  Subscribe(true);
}

void TerrainEditMode::Disable()
{
  if (!mActive)
    return;
  mActive = false;
  Print("Editing mode disabled");
  Subscribe(false);
  // Clearing the drag state makes the next Update pick a target again, and the preview is marked
  // stale because it may still hold the stretched box.
  mDragState = 0;
  mExtension = Ipt3();
  mPreviewUpToDate = false;
  mAdvancedPick = false;
}

void TerrainEditMode::Subscribe(bool subscribe)
{
  using T = TerrainEditMode;
  // One table serves both subscribing and unsubscribing, so an entry added here is also let go
  // when the mode ends.
  const ToolAction actions[] = {
    {"Decrease Edit Size", Tool<T, &T::DecreaseEditSize, true>(this)},
    {"Increase Edit Size", Tool<T, &T::IncreaseEditSize, true>(this)},
    {"Decrease Edit Distance", Tool<T, &T::DecreaseEditDistance, false>(this)},
    {"Increase Edit Distance", Tool<T, &T::IncreaseEditDistance, false>(this)},
    {"Change Edit Type", Tool<T, &T::ChangeEditType, false>(this)},
    {"Change Edit Collision Type", Tool<T, &T::ChangeCollisionType, false>(this)},
    {"Remove Material", Tool<T, &T::MineMaterial, true>(this)},
    {"Add Material", Tool<T, &T::PlaceMaterial, true>(this)},
    {"Next Material", Tool<T, &T::NextMaterial, false>(this)},
    {"Previous Material", Tool<T, &T::PreviousMaterial, false>(this)},
    {"Alternate Click", Tool<T, &T::AlternateClick, false>(this)},
    {"Control Click", Tool<T, &T::ControlClick, false>(this)},
    {"Middle Click", Tool<T, &T::MiddleClick, false>(this)},
  };
  EditModeTools::Subscribe(mInput, actions, subscribe);
}

bool TerrainEditMode::OnToggle(InputAction&, int state)
{
  if (state != eInputPress || InputBlocked())
    return true;
  if (!mActive)
  {
    Enable();
    if (gWiringEditMode != nullptr)
      gWiringEditMode->Disable();
    if (mDisableBuilding.IsSet() == 0)
      mDisableBuilding();
  }
  else
    Disable();
  if (mPlayer.mSend.IsSet() == 0)
    mPlayer.mSend(Encode(ePlayerInfo, eEditMode, FlagPacket{mActive}));
  return true;
}

bool TerrainEditMode::InputBlocked() const
{
  return mPlayer.IsInputBlocked();
}

Ipt3 TerrainEditMode::SnapToGrid(Ipt3 position, float size)
{
  // The 0.01 absorbs float error in sizes built from steps of 0.2, and the lower bound of 1 keeps
  // the modulo from dividing by zero.
  const int32_t m = std::max(int32_t(2.0f * size + 0.01f), 1);
  // For size 3 the grid is 6 wide: 8 becomes 8 - 2 + 3 = 9, and -1 becomes -1 - 5 + 3 = -3, so
  // grid cells keep their width across zero.
  auto snap = [m](int32_t v) { return v - FloorMod(v, m) + m / 2; };
  return Ipt3(snap(position.mX), snap(position.mY), snap(position.mZ));
}

void TerrainEditMode::Update()
{
  if (mDragState == 1)
    UpdateDrag();
  if (mDragState == 0)
    UpdatePick();
  if (!mPreviewUpToDate)
  {
    BuildPreview();
    mPreviewUpToDate = true;
  }
}

void TerrainEditMode::UpdatePick()
{
  // Both flags are cleared first, so a ray without a hit leaves no valid pick. mTarget is left
  // alone, since the plane modes read the held coordinate from it.
  mFaceShown = false;
  mPickValid = false;
  WalkViewRay(mCells, kRayCells);
  if (mCells.empty())
    return;
  switch (mCollisionMode)
  {
  case eStandard:
    PickStandard();
    break;
  case eFixed:
    PickFixed();
    break;
  default:
    PickOnPlane(mCollisionMode - eHoldX);
    break;
  }
  // When target and adjacent cell snap to the same position there is no side to fill against, so
  // no face is shown.
  if (mCollisionMode == eStandard && !(mTarget == mAdjacent) && mShape == eSquare && mDragState == 0)
    SetFaceQuad(mTarget, ClampUnit(mTarget - mAdjacent));
}

void TerrainEditMode::PickStandard()
{
  const int32_t n = int32_t(mCells.size());
  for (int32_t i = kFirstPickedCell; i < n; ++i)
  {
    // A non-zero voxel stops the ray, water included; the cubes are asked only where the voxel
    // reads 0.
    const bool voxel = WorldVoxel(mCells[i]) != 0;
    const bool cube = !voxel && CubeAt(mCells[i]);
    if (!voxel && !cube)
      continue;
    // The distance shifts a sphere along the ray from the hit: a hit at cell 10 with distance -12
    // gives -2, which the range test below turns into no pick.
    if (mShape == eSphere)
      i += mEditDistance;
    if (i < 1 || i >= n)
      return;
    mTarget = mCells[i];
    mAdjacent = mCells[i - 1];
    if (mShape == eSquare)
    {
      mTarget = SnapToGrid(mTarget, mEditSize);
      // For a cube the adjacent cell is the target itself, which keeps the face hidden and makes
      // placing use the target.
      mAdjacent = cube ? mTarget : SnapToGrid(mAdjacent, mEditSize);
    }
    else
    {
      mTarget = Ipt3(FloorEven(mTarget.mX), FloorEven(mTarget.mY), FloorEven(mTarget.mZ));
      mAdjacent = Ipt3(FloorEven(mAdjacent.mX), FloorEven(mAdjacent.mY), FloorEven(mAdjacent.mZ));
    }
    mPickValid = true;
    return;
  }
}

void TerrainEditMode::PickFixed()
{
  const int32_t i = mEditDistance + kFixedModeCell;
  if (i < 0 || i >= int32_t(mCells.size()))
    return;
  mTarget = mShape == eSquare ? SnapToGrid(mCells[i], mEditSize) : mCells[i];
  mPickValid = true;
}

void TerrainEditMode::PickOnPlane(int axis)
{
  for (Ipt3 cell : mCells)
  {
    // The held coordinate is compared but not written here, so it stays fixed while the other two
    // follow the ray.
    if (Axis(cell, axis) != Axis(mTarget, axis))
      continue;
    for (int other = 0; other < 3; ++other)
      if (other != axis)
        Axis(mTarget, other) = Axis(cell, other);
    mPickValid = true;
  }
}

void TerrainEditMode::UpdateDrag()
{
  mFaceShown = false;
  mPickValid = false;
  WalkViewRay(mCells, kRayCells);
  // The far end, not the target, is matched on the other two axes, so a stretch that changed its
  // axis goes on from where it had reached.
  const Ipt3 end = mTarget + mExtension;
  // The stretched axis (its first non-zero component) and the two that must match the end.
  const int axis = FirstAxis(mDragAxis);
  for (int32_t i = kFirstPickedCell; axis >= 0 && i < int32_t(mCells.size()); ++i)
  {
    Ipt3 snapped = SnapToGrid(mCells[i], mEditSize);
    Ipt3 endCopy = end;
    bool match = true;
    for (int other = 0; other < 3; ++other)
      if (other != axis && Axis(snapped, other) != Axis(endCopy, other))
        match = false;
    if (!match)
      continue;
    Ipt3 target = mTarget;
    // With size 3 and a target x of 3, a ray cell at x 14 snaps to 15 and the extension becomes
    // 12. Without a match the previous extension stays.
    Axis(mExtension, axis) = Axis(snapped, axis) - Axis(target, axis);
    mPreviewUpToDate = false;
    // The search starts at cell 5, so i - 1 is valid. The step between the two cells tells which
    // side the ray entered by; a further Alternate Click makes it the new stretch axis.
    mCrossedFace = ClampUnit(mCells[i] - mCells[i - 1]);
    SetFaceQuad(mTarget + mExtension, mCrossedFace);
    break;
  }
  // Valid even without a match, so the box stays visible and an edit can still be sent while the
  // view points elsewhere.
  mPickValid = true;
}

void TerrainEditMode::SetFaceQuad(Ipt3 position, Ipt3 direction)
{
  mFaceShown = true;
  if (!mFaceQuadReserved)
    return;
  // The face lies this far from the centre, against the direction: for size 3 and direction +x it
  // sits at x - 3, the near side of the 6 wide box.
  const float s = float(int32_t(mEditSize + 0.001f));
  const Fpt3 d = ToFloat(direction);
  Fpt3 first(d.mY, d.mZ, d.mX), second(d.mZ, d.mX, d.mY);
  mQuads.SetQuad(mFaceQuad, ToFloat(position) - d * s, first, second, s, s, 0.0f, 0.0f, 1.0f, 1.0f);
}

void TerrainEditMode::BuildPreview()
{
  ClearBlocks(mPreviewRoot);
  mPreviewRoot.FillPreviewShape(mShape, mEditSize, mExtension);
  std::vector<EditVoxelBranch*> leaves;
  mPreviewRoot.CollectBranchesAtLevel(leaves, Ipt3(-kPreviewReach, -kPreviewReach, -kPreviewReach),
                                      Ipt3(kPreviewReach, kPreviewReach, kPreviewReach), 1);
  // Every block is unpacked once; each leaf's neighbourhood then copies rows of them.
  std::vector<uint8_t> marks(leaves.size() * VoxelChunk::kCells);
  // The map points into marks, which is therefore sized once above and must not grow while the map
  // is in use.
  std::unordered_map<const VoxelChunk*, const uint8_t*> unpacked;
  for (size_t i = 0; i < leaves.size(); ++i)
    if (leaves[i]->mChunk && !IsEmpty(*leaves[i]->mChunk))
    {
      uint8_t* leafMarks = &marks[i * VoxelChunk::kCells];
      UnpackMarks(*leaves[i]->mChunk, leafMarks);
      unpacked.emplace(leaves[i]->mChunk.get(), leafMarks);
    }
  mPreviewVertices.clear();
  mPreviewIndices.clear();
  std::vector<uint8_t> grid;
  for (const EditVoxelBranch* leaf : leaves)
    if (leaf->mChunk && unpacked.count(leaf->mChunk.get()) != 0)
      AppendLeafFaces(*leaf, unpacked, grid);
  // Up to here positions count preview cells; doubled, a step of one cell covers 2 world units.
  for (MeshVertex& vertex : mPreviewVertices)
    vertex.mPosition = vertex.mPosition * 2.0f;
  mPreviewUploaded = false;
}

void TerrainEditMode::AppendLeafFaces(const EditVoxelBranch& leaf,
                                      const std::unordered_map<const VoxelChunk*, const uint8_t*>& unpacked,
                                      std::vector<uint8_t>& grid)
{
  EditVoxelBranch::NeighbourChunks around;
  mPreviewRoot.GatherNeighbourChunks(around, leaf);
  std::array<const uint8_t*, EditVoxelBranch::kNeighbourSlots> marks{};
  for (size_t slot = 0; slot < marks.size(); ++slot)
    if (around.mChunks[slot] != nullptr)
    {
      const auto found = unpacked.find(around.mChunks[slot]);
      // Empty blocks were not unpacked, so they are not found and count as missing, which
      // GatherPreviewGrid leaves as zeros.
      marks[slot] = found != unpacked.end() ? found->second : nullptr;
    }
  GatherPreviewGrid(marks, grid);
  // 8 takes the leaf's centre to its low corner and 8 more puts the picked cell at the origin: for
  // a centre of 8, cell 8 lands at 8 - 16 + 8 = 0.
  const Ipt3 offset = leaf.mCentre - Ipt3(2 * kPickedCell, 2 * kPickedCell, 2 * kPickedCell);
  for (int32_t z = 0; z < kLeafEdge; ++z)
    for (int32_t y = 0; y < kLeafEdge; ++y)
      for (int32_t x = 0; x < kLeafEdge; ++x)
      {
        const uint32_t mask = FaceMask(grid, x + kGridBorder, y + kGridBorder, z + kGridBorder);
        if (mask != 0)
          AddCubeFaces(mPreviewVertices, mPreviewIndices, ToFloat(offset + Ipt3(x, y, z)), mask);
      }
}

void TerrainEditMode::RenderSelection(GfxTexture* terrainMaterials)
{
  if (!mActive || !mPickValid || mPreviewIndices.empty() || gGraphics == nullptr)
    return;
  if (!mPreviewUploaded)
  {
    // A failed creation leaves the flag unset, so the next call tries again.
    if (mPreviewMesh.Create(mPreviewVertices, mPreviewIndices) < 0)
      return;
    mPreviewUploaded = true;
  }
  Matrix world;
  // The slight enlargement keeps the preview's faces from coinciding with the terrain's, which
  // would flicker in the depth test.
  world.ScaleBasis(1.001f);
  world.mPos = ToFloat(mTarget);
  // A box of whole size snaps to an odd centre for an odd size (6k + 3 for size 3) and to an even
  // one for an even size (8k + 4 for size 4). The shift by 1 makes both odd, so the mesh cells
  // keep one alignment.
  if (int32_t(mEditSize) % 2 == 0)
    world.mPos = world.mPos + Fpt3(1.0f, 1.0f, 1.0f);
  const SelectionFace face{mFaceShown ? &mQuads : nullptr, mFaceQuad, mFaceTexture};
  DrawSelection(mPreviewMesh, world, mPlayer.mInventory.mBuildMaterial, terrainMaterials, face);
}

void TerrainEditMode::Release()
{
  // The vertex and index lists are kept, so the mesh can be made again without rebuilding the
  // preview.
  mPreviewMesh.Release();
  mPreviewUploaded = false;
}

void TerrainEditMode::ChangeEditSize(float direction)
{
  // The size sets the grid width, so a change in mid-stretch would put the target and the ray's
  // snapped cells on different grids.
  if (mDragState == 1)
    return;
  const bool square = mShape == eSquare;
  mEditSize = std::clamp(mEditSize + direction * (square ? 1.0f : 0.2f), kMinEditSize, kMaxEditSize);
  Print("Edit size: " + FloatToString(2.0f * mEditSize, square ? 0 : 1));
  // Pulls a size that drifted through repeated 0.2 steps back to the whole number: 2.9999998
  // becomes 3. RenderSelection truncates the size for its parity test and would otherwise see 2.
  const int32_t whole = int32_t(mEditSize + 0.01f);
  if (std::fabs(float(whole) - mEditSize) < 0.02f)
    mEditSize = float(whole);
  mPreviewUpToDate = false;
}

void TerrainEditMode::ChangeEditDistance(int32_t step)
{
  static const char* const kPlaneTexts[] = {"X intersection at : ", "Y intersection at : ", "Z intersection at : "};
  if (mCollisionMode == eFixed || (mCollisionMode == eStandard && mShape == eSphere))
  {
    mEditDistance = std::clamp(mEditDistance + step, -kMaxEditDistance, kMaxEditDistance);
    Print("Edit distance: " + std::to_string(mEditDistance));
  }
  else if (mCollisionMode >= eHoldX)
  {
    const int axis = mCollisionMode - eHoldX;
    // The held plane is the target's own coordinate, so the step moves it one unit and later picks
    // keep it.
    Axis(mTarget, axis) += step;
    Print(kPlaneTexts[axis] + std::to_string(Axis(mTarget, axis)));
  }
}

void TerrainEditMode::ChangeEditType()
{
  mShape = mShape == eSquare ? eSphere : eSquare;
  Print(mShape == eSphere ? "Sphere Editing mode" : "Square Editing mode");
  mPreviewUpToDate = false;
}

void TerrainEditMode::ChangeCollisionType()
{
  static const char* const kTexts[] = {"Standard collision mode", "Fixed collision mode", "X collision mode",
                                       "Y collision mode", "Z collision mode"};
  // Entering a plane mode holds the coordinate of the last target, as mTarget is not reset.
  mCollisionMode = (mCollisionMode + 1) % 5;
  Print(kTexts[mCollisionMode]);
}

std::string TerrainEditMode::StepBuildMaterial(Inventory& inventory, bool next)
{
  std::vector<const InventoryObject*> stacks;
  for (const InventoryObject& item : inventory.mItems)
    if (item.mTypeID.mType == eMaterial)
      stacks.push_back(&item);
  const auto chosen = std::find_if(stacks.begin(), stacks.end(), [&](const InventoryObject* item) {
    return int64_t(item->mTypeID.mID) == int64_t(inventory.mBuildMaterial);
  });
  const InventoryObject* pick = nullptr;
  // No material is a stop in the cycle: with stacks 5 and 9, next runs -1, 5, 9, -1 and previous
  // runs -1, 9, 5, -1. A chosen material that is no longer carried also falls to -1.
  if (inventory.mBuildMaterial == -1)
    pick = stacks.empty() ? nullptr : next ? stacks.front() : stacks.back();
  else if (chosen != stacks.end())
  {
    if (next && chosen + 1 != stacks.end())
      pick = *(chosen + 1);
    else if (!next && chosen != stacks.begin())
      pick = *(chosen - 1);
  }
  inventory.mBuildMaterial = pick != nullptr ? int32_t(pick->mTypeID.mID) : -1;
  if (pick == nullptr)
    return "Material: None";
  const MaterialData* material = gMaterials != nullptr ? gMaterials->GetMaterial(pick->mTypeID.mID) : nullptr;
  const std::string name = material != nullptr ? material->mName : std::to_string(pick->mTypeID.mID);
  return "Material: " + name + ":" + FloatToString(pick->mCount, 1);
}

void TerrainEditMode::ChooseMaterial(bool next)
{
  if (mAdvancedPick)
    return;
  if (mFaceShown)
  {
    mPreviewUpToDate = false;
    return;
  }
  Print(StepBuildMaterial(mPlayer.mInventory, next));
}

void TerrainEditMode::AlternateClick()
{
  if (!mFaceShown)
    return;
  if (mDragState == 0)
  {
    mDragState = 1;
    // The first stretch axis points from the target toward the adjacent cell, out of the shown
    // face.
    mDragAxis = ClampUnit(mAdjacent - mTarget);
    mExtension = Ipt3();
  }
  else
    mDragAxis = ClampUnit(mCrossedFace);
}

void TerrainEditMode::ControlClick()
{
  Print("This function disabled for current version.");
}

void TerrainEditMode::MiddleClick()
{
  if (mAdvancedPick)
  {
    PlayNamed("Advanced Edit Pick Off2D");
    mAdvancedPick = false;
  }
  else if (mPickValid && mFaceShown)
  {
    PlayNamed("Advanced Edit Pick On2D");
    mAdvancedPick = true;
  }
}

float TerrainEditMode::MiningCost() const
{
  MaterialCountList counts;
  if (gVoxelOctree != nullptr)
    TerrainEdit::CollectVoxels(*gVoxelOctree, counts, mShape, 2.0f * mEditSize, mTarget, mExtension);
  int64_t voxels = 0;
  for (const MaterialCount& count : counts)
    voxels += count.mCount;
  float strength = 1.0f;
  if (const WeaponData* weapon = mPlayer.mInventory.SelectedWeaponType())
    if (const WeaponTrait* mining = weapon->GetAttribute("mining"))
      strength = mining->mRate;
  // For example, 27 voxels at a rate of 0.5 and a strength of 2 cost 6.75. Without a mining tool
  // the strength is 1.
  return float(voxels) * GameRules::Instance().mPlayerMiningRate / strength;
}

void TerrainEditMode::MineMaterial()
{
  if (InputBlocked())
    return;
  if (!mPickValid)
  {
    PlayNamed(kFailureSound);
    return;
  }
  if (mPlayer.IsInsideGround() && mPlayer.mControls.mFlying)
  {
    Print("Can't edit terrain while inside ground and nocliped");
    return;
  }
  // A cost that is not a number (a tool of no strength) is refused like one too high.
  const float cost = MiningCost();
  if (!(cost <= mPlayer.mVitals.mEndurance))
  {
    PlayNamed(kFailureSound);
    return;
  }
  // The cost must be taken before this call, which clears the stretch. SpawnDebris still finds the
  // stretched marks afterwards, because the preview is only marked stale here and rebuilt in a
  // later Update.
  SendEdit(false, mTarget);
  Play(mMiningSound);
  SpawnDebris(false);
}

void TerrainEditMode::PlaceMaterial()
{
  if (InputBlocked())
    return;
  if (mPlayer.mInventory.mBuildMaterial == -1)
  {
    // A stretch in progress is dropped too, so the next Update returns to picking.
    mDragState = 0;
    mExtension = Ipt3();
    mPreviewUpToDate = false;
    Print(kNoMaterialText);
    PlayNamed(kFailureSound);
    return;
  }
  if (!mPickValid)
  {
    PlayNamed(kFailureSound);
    return;
  }
  // A single edit fills the cell in front of the shown face; a stretched box starts at the target
  // itself.
  SendEdit(true, mDragState == 0 && mFaceShown ? mAdjacent : mTarget);
  Play(mPlaceSound);
  SpawnDebris(true);
}

void TerrainEditMode::SendEdit(bool placing, Ipt3 position)
{
  MineVoxelsPacket message;
  message.mMaterial = mPlayer.mInventory.mBuildMaterial;
  // A stretch overrides the shape: 2 is sent during a drag, otherwise 0 for a box or 1 for a
  // sphere.
  message.mShape = mDragState == 1 ? kStretchedBoxTag : uint8_t(mShape);
  message.mSize = mEditSize;
  message.mOrigin = position;
  message.mExtension = mExtension;
  if (mPlayer.mSend.IsSet() == 0)
    mPlayer.mSend(Encode(placing ? ePlaceVoxels : eMineVoxels, message));
  if (mDragState == 1)
    EndStretch();
}

void TerrainEditMode::EndStretch()
{
  mDragState = 0;
  mExtension = Ipt3();
  mPreviewUpToDate = false;
}

// One small spray of debris from every marked preview cell near the target whose ground the edit
// changes: solid ground for mining, air for placing.
void TerrainEditMode::SpawnDebris(bool placing)
{
  // Larger edits throw fewer particles per cell: at most about 6.3 for size 3, and the floor of 2
  // applies from size 36 on.
  const float most = std::max(8.0f - std::sqrt(mEditSize), 2.0f);
  const Ipt3 base = placing && mFaceShown ? mAdjacent : mTarget;
  for (int32_t x = 0; x < kDebrisSpan; ++x)
    for (int32_t y = 0; y < kDebrisSpan; ++y)
      for (int32_t z = 0; z < kDebrisSpan; ++z)
      {
        const EditVoxelBranch* leaf = mPreviewRoot.FindBranchAtLevel(Ipt3(x, y, z), 1);
        if (leaf == nullptr || !leaf->mChunk)
          continue;
        const Ipt3 local = Ipt3(x, y, z) - leaf->mChunk->mOrigin;
        if (leaf->mChunk->Get(local.mX, local.mY, local.mZ) == 0)
          continue;
        // The scan covers offsets -8..23 on each axis, so marks farther out throw nothing.
        const Ipt3 offset(x - kPickedCell, y - kPickedCell, z - kPickedCell);
        const uint32_t voxel = WorldVoxel(base + offset);
        // Water is passed over both ways: mining needs a value above 4, placing needs exactly 0.
        if (placing ? voxel != 0 : voxel <= kHighestWater)
          continue;
        auto* debris = new ParticleSystem();
        debris->mTexture = "Impacts\\debris_random01.dds";
        debris->mTextureSheetX = 4;
        debris->mTextureSheetY = 4;
        debris->mLifeTime = 0.7f;
        debris->mLifeTimeRandomness = 0.2f;
        debris->mSpeedMin = 10.0f;
        debris->mSpeedRandomness = 5.0f;
        // The conversion cuts off the fraction, so a cell may get 0 particles.
        debris->mParticleCount = uint32_t(float(Random::Next()) / float(Random::kMax) * most);
        debris->AddKey(255.0f, 255.0f, 255.0f, 150.0f, 0.1f, 0.0f);
        debris->AddKey(255.0f, 255.0f, 255.0f, 150.0f, 0.4f, 0.7f);
        debris->AddKey(0.0f, 0.0f, 0.0f, 0.0f, 0.4f, 1.0f);
        debris->mPosition = ToFloat(mTarget + offset);
        debris->mAccel = Fpt3(0.0f, 0.0f, -50.0f);
        debris->Initialize();
        debris->Release();
      }
}
