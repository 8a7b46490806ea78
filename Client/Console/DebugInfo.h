#pragma once
// The debug overlay, toggled by "Debug Info": movement, ping and terrain-chunk diagnostics
// written near the top left of the screen every frame while shown. The chunk part shows whether
// the chunk under the camera has the neighbours its data says the server has. One global
// instance, created by start-up after the fonts. Main thread only.

#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <cstdint>
#include <string>

class InputAction;
class InputManager;
class VoxelOctree;

// What the overlay reads each frame.
struct DebugInfoView
{
  Fpt3 mCamera;                // world units
  float mVerticalSpeed = 0.0f; // the local player's
  float mPing = 0.0f;          // the connection's smoothed estimate, seconds
  int32_t mColumnHeight = 0;   // the world map's ground under the camera
};

class DebugInfo
{
public:
  static constexpr float kSpeedPeakHold = 2.0f; // seconds
  static constexpr GuiVector kPosition{400.0f, 200.0f};

  // The text in the interface font, hidden.
  DebugInfo();

  // Subscribes to "Debug Info".
  void BindKeys(InputManager& input);
  // A press toggles the overlay; handled in every state.
  bool OnDebugInfoKey(InputAction& action, int state);
  // While shown: the speed peak, then the text from the camera, the local player, the
  // connection, the voxel tree and the world map.
  void Update(float dt);
  // The text while shown.
  void Render();

  // The overlay's text for one frame; steps the speed peak by dt.
  std::string Compose(const DebugInfoView& view, VoxelOctree& root, float dt);
  // The chunk under the cell: "No chunk", "No Branch Data", or its neighbour flags and masks.
  static std::string ChunkInfo(VoxelOctree& root, Ipt3 cell);
  // The camera position as a cell: each coordinate truncated, then halved rounding down.
  static Ipt3 CameraCell(Fpt3 camera);

  // Written by the local player's movement.
  bool mRayTouchingGround = false;
  bool mOnGround = false;
  float mSpringLength = 0.0f;
  float mSlope = 0.0f;
  float mLastLandingImpact = 0.0f;
  float mLastCollisionImpact = 0.0f;

  bool mShown = false;
  float mLowestSpeed = 0.0f;
  float mLowestSpeedTime = 0.0f; // seconds since it was set
  TextObject mText;
};

// The debug overlay; null before start-up creates it and after shutdown.
extern DebugInfo* gDebugInfo;
