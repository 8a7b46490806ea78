#pragma once
// The terrain edit mode: the player digs and fills the voxel terrain. "Edit Mode" turns it on and
// off (telling the server, PlayerInfo 12/4). Every frame the view ray is walked through 50 unit
// cells and a target cell picked by one of five collision modes (standard: the first solid cell
// from the sixth on; fixed: a cell at a set distance; X, Y, Z: the ray's crossing of a held
// plane). The shape an edit would touch (a box snapped to a grid of its own width, or a sphere)
// is shown as a preview mesh drawn at the target, with the face it would be filled against
// highlighted; "Alternate Click" stretches the box along one axis. Mining (5/0) and placing (5/1)
// are requests: the server changes the terrain and streams the changed chunks back. Each edit
// plays a sound and throws debris.
//
// Owned by the local player; Initialize at game start. Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Render/MeshBuffers.h"
#include "Client/Render/WorldQuadBatch.h"
#include "Client/World/EditVoxelBranch.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class GfxTexture;
class InputManager;
class Inventory;
class LocalPlayer;
class SoundFile;
class Texture;
class VertexBufferPool;

class TerrainEditMode
{
public:
  enum Shape : int32_t
  {
    eSquare = 0,
    eSphere = 1,
  };
  enum CollisionMode : int32_t
  {
    eStandard = 0,
    eFixed = 1,
    eHoldX = 2,
    eHoldY = 3,
    eHoldZ = 4,
  };
  // The tag of a stretched box in the edit messages.
  static constexpr uint8_t kStretchedBoxTag = 2;
  static constexpr int32_t kRayCells = 50;
  // The cells nearest the eye are never picked in the standard mode.
  static constexpr int32_t kFirstPickedCell = 5;
  static constexpr int32_t kFixedModeCell = 20;
  static constexpr int32_t kMaxEditDistance = 15;
  static constexpr float kMinEditSize = 1.0f;
  static constexpr float kMaxEditSize = 64.0f;
  static constexpr float kStartEditSize = 3.0f;
  // The preview spans voxel offsets -64..63 around the target, kept in leaves of 16 cells.
  static constexpr int32_t kPreviewReach = 64;
  static constexpr int32_t kPreviewRootLevel = 4;

  // The input manager and the vertex-buffer pool must outlive the mode.
  TerrainEditMode(LocalPlayer& player, InputManager& input, VertexBufferPool& pool);
  ~TerrainEditMode();
  TerrainEditMode(const TerrainEditMode&) = delete;
  TerrainEditMode& operator=(const TerrainEditMode&) = delete;

  // Game start: "Edit Mode" subscribed (once, for the life of the mode), the face texture and
  // the sounds looked up, the face quad reserved.
  void Initialize();
  // On: a console line and the tool actions subscribed. Nothing when already on.
  void Enable();
  // Off: a console line, the tool actions let go, the stretch and the advanced pick dropped.
  // Nothing when already off; sends nothing. The other edit modes and the player's death call it.
  void Disable();
  bool IsActive() const { return mActive; }

  // The frame's step, active or not: the stretch or the pick, then the preview when it is stale.
  void Update();
  // After the transparent passes, under premultiplied blending with the depth test on and depth
  // writes off: the preview twice (with and without the depth test) and the face quad. Leaves
  // the depth test on without writes.
  void RenderSelection(GfxTexture* terrainMaterials);
  // Lets the preview mesh go; before the graphics device goes. The next frame makes it again.
  void Release();

  // The centre of the grid cell of width (int)(2 size + 0.01) units that holds each component.
  static Ipt3 SnapToGrid(Ipt3 position, float size);
  // Steps the inventory's building material to the next (or previous) carried material stack,
  // -1 past either end, and returns the console line naming the choice.
  static std::string StepBuildMaterial(Inventory& inventory, bool next);

  // The tool operations, as the actions run them.
  void DecreaseEditSize() { ChangeEditSize(-1.0f); }
  void IncreaseEditSize() { ChangeEditSize(1.0f); }
  void DecreaseEditDistance() { ChangeEditDistance(-1); }
  void IncreaseEditDistance() { ChangeEditDistance(1); }
  void ChangeEditType();
  void ChangeCollisionType();
  void MineMaterial();
  void PlaceMaterial();
  void NextMaterial() { ChooseMaterial(true); }
  void PreviousMaterial() { ChooseMaterial(false); }
  void AlternateClick();
  void ControlClick();
  void MiddleClick();

  // "Edit Mode": on or off, then the new state to the server.
  bool OnToggle(InputAction& action, int state);

  float EditSize() const { return mEditSize; }
  int32_t Shape() const { return mShape; }
  int32_t Collision() const { return mCollisionMode; }
  int32_t EditDistance() const { return mEditDistance; }
  int32_t DragState() const { return mDragState; }
  bool PickValid() const { return mPickValid; }
  bool FaceShown() const { return mFaceShown; }
  bool AdvancedPick() const { return mAdvancedPick; }
  Ipt3 Target() const { return mTarget; }
  Ipt3 Adjacent() const { return mAdjacent; }
  Ipt3 Extension() const { return mExtension; }
  uint64_t PreviewIndexCount() const { return mPreviewIndices.size(); }
  const std::vector<MeshVertex>& PreviewVertices() const { return mPreviewVertices; }
  const WorldQuadBatch& Quads() const { return mQuads; }
  uint32_t FaceQuad() const { return mFaceQuad; }

  // Turns the building mode off when terrain editing starts; installed by the owner.
  Callback<void()> mDisableBuilding;

private:
  void UpdatePick();
  void UpdateDrag();
  void PickStandard();
  void PickFixed();
  // The last ray cell on the held plane of the axis (0 x, 1 y, 2 z) gives the other two.
  void PickOnPlane(int axis);
  void SetFaceQuad(Ipt3 position, Ipt3 direction);
  void BuildPreview();
  // The faces of the leaf's marked cells, from the unpacked marks of every block; the grid is the
  // rebuild's scratch space.
  void AppendLeafFaces(const EditVoxelBranch& leaf,
                       const std::unordered_map<const VoxelChunk*, const uint8_t*>& unpacked,
                       std::vector<uint8_t>& grid);
  void ChangeEditSize(float direction);
  void ChangeEditDistance(int32_t step);
  void ChooseMaterial(bool next);
  // The endurance a mining edit of the current shape at the target costs.
  float MiningCost() const;
  void SendEdit(bool placing, Ipt3 position);
  void EndStretch();
  void SpawnDebris(bool placing);
  void Subscribe(bool subscribe);
  bool InputBlocked() const;

  LocalPlayer& mPlayer;
  InputManager& mInput;
  MeshBuffers mPreviewMesh;
  Texture* mFaceTexture = nullptr;
  EditVoxelBranch mPreviewRoot;
  WorldQuadBatch mQuads;
  uint32_t mFaceQuad = 0;
  bool mFaceQuadReserved = false;
  float mEditSize = kStartEditSize;
  bool mPreviewUpToDate = false;
  bool mPreviewUploaded = false;
  Ipt3 mTarget;
  Ipt3 mAdjacent;
  bool mFaceShown = false;
  bool mAdvancedPick = false;
  int32_t mDragState = 0;
  Ipt3 mExtension;
  Ipt3 mDragAxis;
  Ipt3 mCrossedFace;
  bool mPickValid = false;
  int32_t mEditDistance = 0;
  int32_t mShape = eSquare;
  int32_t mCollisionMode = eStandard;
  bool mActive = false;
  bool mToggleSubscribed = false;
  SoundFile* mPlaceSound = nullptr;
  SoundFile* mMiningSound = nullptr;
  std::vector<Ipt3> mCells; // the frame's ray cells
  std::vector<MeshVertex> mPreviewVertices;
  std::vector<uint32_t> mPreviewIndices;
};
