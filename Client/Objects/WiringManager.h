#pragma once
// The power wires the server tells the client of (object messages 11/4 and 11/5), drawn as flat
// cable ribbons that always face the camera. Every frame Calc rebuilds the ribbons of the wires
// near the camera from their paths (segments with no end in range get none), pulls each joint
// tight, finds the segment under the crosshair for the wiring edit mode, and fills one quad batch
// that Render draws in one call. Wires change only by the server's messages.
//
// Server input: a wire's points are finite and at most ObjectMessages::kMostWirePoints (the
// reader checks); a wire of fewer than two points has no segments; zero-length segments make
// flat, finite quads.
//
// One global instance (gWiring), created at start-up; Initialize at each game start empties the
// list. Main thread only.

#include "Client/Objects/Wire.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/ObjectMessages.h"

#include <cstdint>
#include <memory>
#include <vector>

class ObjectManager;
class Texture;
class VertexBufferPool;

// The wire segment under the crosshair.
struct WiringHover
{
  bool mHovered = false;
  const Wire* mWire = nullptr;
  uint32_t mSegment = 0;
  // The point the hover names is the segment's later end (else its first point).
  bool mSecondEnd = false;
};

class WiringManager
{
public:
  static constexpr const char* kCableTexture = "Textures\\Cable.dds";
  static constexpr float kHalfWidth = 0.1f;         // the ribbon is 0.2 units wide
  static constexpr float kJointGap = 0.2f;          // segments stop this short of an inner point
  static constexpr float kLengthPerRepeat = 4.0f;   // the texture repeats every 4 units of cable
  static constexpr float kJointTextureLength = 0.1f;
  static constexpr float kLeastRangeSquared = 22500.0f; // below 150 units of range nothing is drawn
  static constexpr float kMapRangeMargin = 1024.0f;     // squared units off the map range
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  static constexpr uint32_t kHoverColour = 0xFF0000FFu;

  // Where the camera is and looks, and the ranges that bound the cables drawn.
  struct View
  {
    Fpt3 mCamera;
    Fpt3 mDirection; // unit
    float mFloraRange = 0.0f; // "Viewing Range Flora"
    float mMapRange = 0.0f;   // the range the server streams the map in
  };

  // The cable batch comes from the pool, which must outlive the manager.
  explicit WiringManager(VertexBufferPool& pool);
  ~WiringManager();
  WiringManager(const WiringManager&) = delete;
  WiringManager& operator=(const WiringManager&) = delete;

  // Game start: no wires; the cable texture "Textures\Cable.dds" once a texture manager exists.
  void Initialize();

  // Becomes the object manager's receiver of the wire messages; the manager must not outlive the
  // wiring.
  void ListenTo(ObjectManager& objects);
  // 11/4: replaces the path of the listed wire with the id, or lists a new one.
  void ReceiveWire(const ObjectMessages::WirePacket& message);
  // 11/5: removes the wire with the id (the hover leaves it); an unknown id is ignored.
  void ReceiveWireRemoved(int32_t wireID);

  // Frame step: rebuilds the ribbons, runs the hover test when asked (the edit mode is active
  // and lays no wire) and refills the cable batch.
  void Calc(const View& view, bool hoverWanted);
  // Render step: draws the cable batch with the cable texture through the particle shader; the
  // pass has set the blend, depth and raster states.
  void Render() const;

  // Writes the camera-facing quad from a to b into four vertices: 0 = b - side, 1 = a - side,
  // 2 = b + side, 3 = a + side, white, v running from -0.25 x length at b to 0 at a.
  static void AddCableSegment(CableVertex* vertices, Fpt3 a, Fpt3 b, Fpt3 camera);

  // The wire with the id; null when none is listed.
  const Wire* FindWire(int32_t wireID) const;
  const std::vector<std::unique_ptr<Wire>>& Wires() const { return mWires; }
  const WiringHover& Hover() const { return mHover; }
  const SpriteBatch& Batch() const { return mBatch; }

private:
  // The segments of one wire from its path: which are in view, their quads and their joints.
  static void BuildRibbon(Wire& wire, Fpt3 camera, float rangeSquared);
  static void AddJoint(CableSegment& segment, CableSegment& next, Fpt3 segmentDirection, Fpt3 nextDirection);
  // The nearest segment quad or joint quad the camera ray meets.
  void FindHover(const View& view);
  void FillBatch();

  std::vector<std::unique_ptr<Wire>> mWires;
  WiringHover mHover;
  Texture* mCableTexture = nullptr;
  SpriteBatch mBatch;
};

// The wiring; null before start-up creates it and after shutdown.
extern WiringManager* gWiring;
