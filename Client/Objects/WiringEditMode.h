#pragma once
// The wiring edit mode: the player lays power wires point by point and cuts them. "Wiring Mode"
// turns it on and off; while it is on, the point under the crosshair is picked every frame (a
// point of a wire under the crosshair, else the first thing the camera ray meets within 150
// units: a powered world object, or the free cell in front of terrain or a placed cube, snapped
// to a nearby wire end), marked with a box, and joined to the chosen start by a preview cable.
// "Object Place" chooses the start or lays a segment to the picked point (WireConnectPacket);
// "Object Rotate" drops the wire being laid, else cuts the segment under the crosshair
// (WireRemovePacket), else leaves the mode; "Exit Menu" leaves it. The server decides what is
// built; the wires come back through the wiring manager.
//
// One global instance (gWiringEditMode), created at start-up; Initialize at each game start.
// Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Render/MeshBuffers.h"
#include "Client/Render/SpriteBatch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <string>
#include <vector>

class GfxTexture;
class InputManager;
class ObjectData;
class Texture;
class VertexBufferPool;

// One chosen point.
struct WiringPick
{
  enum Kind : int32_t
  {
    eNone = -1,
    eWirePoint = 0,     // a point of a listed wire
    ePoweredObject = 1, // a world object that makes, stores, uses or passes on power
    eFreeCell = 2,      // the centre of a free unit cell
  };

  Kind mKind = eNone;
  int32_t mObjectID = 0;           // ePoweredObject
  int32_t mWireID = 0;             // eWirePoint
  int32_t mPointIndex = 0;         // eWirePoint: the point's index in the wire's path
  bool mMidpoint = false;          // eWirePoint: neither the first nor the last point
  const ObjectData* mType = nullptr; // ePoweredObject
  Fpt3 mPoint;

  bool IsSet() const { return mKind != eNone; }
};

class WiringEditMode
{
public:
  static constexpr float kPickLength = 150.0f;
  // A free cell this near (squared) to a wire's end or inner point takes that point.
  static constexpr float kSnapSquared = 0.5f;
  // Points this near (squared) count as the same point.
  static constexpr float kSamePointSquared = 0.05f;
  // The markers' opacity: faint on a wire's inner point, which cannot be connected to.
  static constexpr float kMidpointMarkerOpacity = 0.2f;
  static constexpr float kMarkerOpacity = 0.7f;
  static constexpr uint32_t kMarkerMaterial = 1;

  // The input manager, the wires and the pool of the preview cable must outlive the mode.
  WiringEditMode(InputManager& input, WiringManager& wires, VertexBufferPool& pool);
  ~WiringEditMode();
  WiringEditMode(const WiringEditMode&) = delete;
  WiringEditMode& operator=(const WiringEditMode&) = delete;

  // Game start: inactive with no picks; "Wiring Mode" subscribed (once) and the cable texture
  // taken once a texture manager exists.
  void Initialize();
  // On: the other edit modes leave, a console line, the three editing actions subscribed.
  // Nothing when already on.
  void Enable();
  // Off: a console line, the editing actions let go, the wire being laid dropped. Nothing when
  // already off. The other edit modes and the player's death call it too.
  void Disable();
  bool IsActive() const { return mActive; }
  bool HasSource() const { return mSource.IsSet(); }

  // The frame step of the wiring: the wires' ribbons (with the hover test while a start is being
  // chosen), then this mode's Calc.
  void CalcWires(const WiringManager::View& view);
  // Frame step, while active, after the wiring manager's: the pick under the crosshair of the
  // camera at `camera` looking along the unit `direction`, the markers and the preview cable.
  void Calc(Fpt3 camera, Fpt3 direction);
  // Render steps, while active. The preview cable draws with the cables, through the particle
  // shader; the markers draw with the edit modes' selections, after the transparency targets,
  // with the box shader in the material textures of the terrain (a marker the box shader cannot
  // take is left out).
  void RenderPreview();
  void RenderMarkers(GfxTexture* terrainMaterials);
  // Lets the marker mesh go; before the graphics device goes.
  void Release();

  // Action handlers; each acts on a press only.
  bool OnWiringModeKey(InputAction& action, int state); // "Wiring Mode": on or off
  bool OnConnect(InputAction& action, int state);       // "Object Place"
  bool OnRotateAction(InputAction& action, int state);  // "Object Rotate"
  bool OnExitMenu(InputAction& action, int state);      // "Exit Menu"

  const WiringPick& Source() const { return mSource; }
  const WiringPick& Current() const { return mCurrent; }
  const std::vector<MeshVertex>& MarkerVertices() const { return mMarkerVertices; }
  const SpriteBatch& Preview() const { return mPreview; }

  // Sends a message to the game server.
  Callback<void(PacketData message)> mSend;
  // Turns terrain editing and the building mode off when wiring starts; installed by them.
  Callback<void()> mLeaveOtherModes;

private:
  void Connect();
  // The point of the wire segment under the crosshair, when there is one.
  bool PickHoveredPoint();
  // The first powered object, terrain or cube along the camera ray.
  void PickAlongRay(Fpt3 camera, Fpt3 direction);
  void SnapToWirePoints();
  bool IsValid(const WiringPick& pick) const;
  // Whether the point lies at an end of a wire that no object holds.
  bool IsAtFreeWireEnd(Fpt3 point) const;
  void AddMarker(Fpt3 centre);
  void SubscribeEditing(bool subscribe);

  InputManager& mInput;
  WiringManager& mWires;
  bool mActive = false;
  bool mSubscribed = false; // "Wiring Mode"
  WiringPick mSource;
  WiringPick mCurrent;
  std::vector<MeshVertex> mMarkerVertices;
  std::vector<uint32_t> mMarkerIndices;
  MeshBuffers mMarkerMesh;
  std::vector<MeshVertex> mMeshVertices; // what the marker mesh was made from
  SpriteBatch mPreview;
  Texture* mCableTexture = nullptr;
  std::vector<Ipt3> mCells; // scratch of the cell walks
};

// The wiring edit mode; null before start-up creates it and after shutdown.
extern WiringEditMode* gWiringEditMode;
