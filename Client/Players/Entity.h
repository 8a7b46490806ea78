#pragma once
// Another player in the game: shown one hundred milliseconds plus half a round trip behind the
// server's clock, interpolated between the two received states around that time (extrapolated
// along the velocity when there is only one, or when the newer one was a placement by the
// server), with a looping footstep sound and a flashlight. ObjectRefs can name it. Main thread
// only.

#include "Client/Lights/Light.h"
#include "Client/Objects/Grapple.h"
#include "Client/Player/Avatar.h"
#include "Client/Players/EntitySnapshot.h"
#include "Client/Sound/SoundChannel.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/World/ObjectRefHolder.h"

#include <cstdint>
#include <deque>
#include <string>

class SoundFile;

class Entity : public ObjectRefHolder
{
public:
  // Snapshots kept at most; the oldest go first when a render time never passes them.
  static constexpr size_t kMaxSnapshots = 64;
  // How far behind the server's clock entities are shown, beside half the round trip.
  static constexpr int32_t kInterpolationDelay = 100; // milliseconds
  // Footsteps sound only shortly after touching the ground.
  static constexpr float kFootstepAirTime = 0.2f;

  Entity(int32_t userId, std::string name, int32_t avatar);
  ~Entity();
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // Appends a received state; a state with the clock of the newest replaces it.
  void AddSnapshot(const EntitySnapshot& snapshot);
  // Places the entity at render time `renderTime` (milliseconds of the server clock).
  void Interpolate(int32_t renderTime);
  // Interpolation, air time, footsteps, the flashlight and the grapple rope for one frame of dt
  // seconds.
  void Update(float dt, int32_t renderTime);
  // Starts the looping footstep sound paused; null (or no sound system) for silence.
  void StartFootsteps(SoundFile* sound);
  // Whether the footsteps play this frame: not in water (voxel 1 to 4 at the cell 4 above the
  // feet), moving faster than 1 unit a second across, and touching ground lately.
  bool FootstepsAudible() const;
  // On: the flashlight shines from the next frame; off: it leaves the lights.
  void SetFlashlight(bool on);
  Fpt3 Position() const { return mTransform.mPos; }
  // Whether the body is near enough the camera to be drawn: within the viewing range and the
  // server's view range.
  bool InDrawRange(Fpt3 camera, float rangeSquared) const;
  // The body with its weapon in a main pass, and into the shadow cascade, when in range.
  void Render(int pass, Fpt3 camera, float rangeSquared);
  void RenderShadow(Fpt3 camera, float rangeSquared);

  int32_t mUserId = 0;
  Matrix mTransform;
  Fpt3 mVelocity;
  int32_t mAvatar = 0; // avatar type; 0 when the server's index lies beyond the list
  std::string mName;
  SoundChannel mFootsteps;
  bool mFootstepsPlaying = false; // unpaused this frame
  float mYaw = 0.0f;
  float mPitch = 0.0f;
  bool mOnGround = true;
  float mAirTime = 0.0f;
  bool mAlive = true;
  int32_t mPartyId = 0;
  bool mBeacon = false;
  int32_t mWeapon = -1; // weapon type shown in its hands, -1 none
  std::deque<EntitySnapshot> mSnapshots;
  Light mLight; // the flashlight, a spot light
  // The animated body with the weapon in its hands; ray casts test it under mTransform.
  Avatar mBody;
  // The player's grapple line; its hook is one of the player's shots.
  Grapple mGrapple;

private:
  void UpdateFootsteps(bool audible);
  // The flashlight at the head, along the view.
  void AimLight();
};
