#pragma once
// The building mode: the player builds with cubes of one material, edge 0.125 to 8 units, on a
// grid of the cube's own edge. "Building Edit Mode" turns it on and off (telling the server
// nothing). Every frame while it is on, the view ray picks the cube face under the crosshair (a
// placed cube hit within the 50-cell reach wins) or else the first solid terrain cell from the
// sixth on; the cube an action would remove is shown as a box with the face a new cube would be
// set against highlighted. "Alternate Click" stretches the box along one axis into a row of
// cubes. Adding (5/4) and removing (5/5) are requests: the server changes the cube tree and
// broadcasts the change.
//
// Owned by the local player; Initialize at game start. Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Render/MeshBuffers.h"
#include "Client/Render/WorldQuadBatch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <vector>

class GfxTexture;
class InputManager;
class LocalPlayer;
class SoundFile;
class Texture;
class VertexBufferPool;

class BuildingMode
{
public:
  static constexpr float kMinCubeSize = 0.125f;
  static constexpr float kMaxCubeSize = 8.0f;
  static constexpr float kStartCubeSize = 4.0f;
  static constexpr int32_t kRayCells = 50;
  static constexpr int32_t kFirstPickedCell = 5;
  // A stretch walks at least this many grid cells, and reaches 64 units.
  static constexpr int32_t kMinStretchCells = 16;
  static constexpr float kStretchReach = 64.0f;
  static constexpr int32_t kFirstStretchCell = 2;

  // The input manager and the vertex-buffer pool must outlive the mode.
  BuildingMode(LocalPlayer& player, InputManager& input, VertexBufferPool& pool);
  ~BuildingMode();
  BuildingMode(const BuildingMode&) = delete;
  BuildingMode& operator=(const BuildingMode&) = delete;

  // Game start: the face quad reserved, the texture and sounds looked up, "Building Edit Mode"
  // subscribed (once, for the life of the mode).
  void Initialize();
  // Off: a console line and the tool actions let go; the stretch is kept. Nothing when off.
  void Disable();
  bool IsActive() const { return mActive; }
  // "Building Edit Mode": off when on; else the other edit modes off, the stretch reset and the
  // tool actions subscribed.
  bool OnToggle(InputAction& action, int state);

  // The frame's step: the target and the box, or the stretch; only clears the target when off.
  void Update();
  // After the terrain edit mode's selection, under the same states: the box twice (with and
  // without the depth test) and the face quad. Leaves the depth test on without writes.
  void Render(GfxTexture* terrainMaterials);
  // Lets the box mesh go; before the graphics device goes.
  void Release();

  // The centre of the grid cell of edge `size` that holds each component.
  static Fpt3 SnapToGrid(Fpt3 position, float size);

  // The tool operations, as the actions run them.
  void DecreaseEditSize();
  void IncreaseEditSize();
  void RemoveCubes();
  void AddCubes();
  void NextMaterial();
  void PreviousMaterial();
  void AlternateClick();

  float CubeSize() const { return mCubeSize; }
  int32_t DragState() const { return mDragState; }
  Ipt3 Extension() const { return mExtension; }
  bool HasTarget() const { return mHasTarget; }
  bool FaceShown() const { return mFaceShown; }
  Fpt3 RemovePoint() const { return mRemovePoint; }
  Fpt3 PlacePoint() const { return mPlacePoint; }
  Fpt3 HitPoint() const { return mHitPoint; }
  const WorldQuadBatch& Quads() const { return mQuads; }
  uint32_t FaceQuad() const { return mFaceQuad; }
  const std::vector<MeshVertex>& BoxVertices() const { return mBoxVertices; }

  // Turns terrain editing off when building starts; installed by the owner.
  Callback<void()> mDisableTerrainEdit;

private:
  void PickTerrain();
  void PickCube();
  void UpdateDrag();
  void SetFaceQuad(Fpt3 centre, Fpt3 direction);
  void BuildBox();
  // Where a stretched row starts: the remove point moved along every axis stretched below it.
  Fpt3 CornerCube() const;
  Ipt3 Counts() const;
  bool EnoughMaterial() const;
  void Subscribe(bool subscribe);

  LocalPlayer& mPlayer;
  InputManager& mInput;
  MeshBuffers mBoxMesh;
  SoundFile* mPlaceSound = nullptr;
  SoundFile* mMiningSound = nullptr;
  uint32_t mFaceQuad = 0;
  bool mFaceQuadReserved = false;
  Texture* mFaceTexture = nullptr;
  int32_t mDragState = 0;
  Ipt3 mExtension;
  Ipt3 mDragAxis;
  Ipt3 mCrossedFace;
  bool mActive = false;
  bool mToggleSubscribed = false;
  Fpt3 mRemovePoint;
  Fpt3 mHitPoint;
  Fpt3 mPlacePoint;
  bool mHasTarget = false;
  bool mFaceShown = false;
  float mCubeSize = kStartCubeSize;
  WorldQuadBatch mQuads;
  std::vector<Ipt3> mCells; // the frame's ray cells
  std::vector<MeshVertex> mBoxVertices;
  std::vector<uint32_t> mBoxIndices;
  std::vector<MeshVertex> mUploadedVertices; // what the box mesh was made from
};
