#pragma once
// The grapple line of one player: the rope from the player to the hook (a grapple projectile
// that struck and holds) and, for the local player, the winch of the worn slot-6 armor, which
// pulls the player toward the hook or holds the line at a set length. Four actions drive it:
// "Grapple Retract" reels in, "Grapple Up" shortens the held line, "Grapple Down" lets it out and
// "Grapple Detatch" drops the line and tells the server. The local player owns one and every
// other player's entity owns one; only the local one binds keys and winches.
//
// The hook is the projectile manager's; it sets and clears the hook, and clears every grapple
// holding a projectile before the projectile goes. Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Render/SpriteBatch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <array>
#include <memory>

class ArmorData;
class InputManager;
class Inventory;
class PhysicsWorld;
class Texture;
struct Projectile;

class Grapple
{
public:
  // The winch pulls at the hand, this high above the feet.
  static constexpr float kHandHeight = 3.0f;
  // Units per second by which "Grapple Up" shortens the held line.
  static constexpr float kWinchUpSpeed = 15.0f;
  // Slack that "Grapple Down" gives beyond the hook's distance.
  static constexpr float kSlack = 1.0f;
  static constexpr float kShortestLength = 2.0f;
  // The most the line may be longer than held before the held length follows.
  static constexpr float kMostExcess = 5.0f;
  // Wanted approach speed per unit of excess length.
  static constexpr float kPullGain = 4.0f;
  // Below this distance reeling in slows down, with friction.
  static constexpr float kReelInDistance = 10.0f;
  static constexpr float kReelFriction = 4.0f;
  static constexpr float kReelFrictionSpeed = 15.0f;
  static constexpr float kRopeHalfWidth = 0.05f;
  static constexpr float kRopePerRepeat = 8.0f; // units of rope per texture repeat
  // The local player's rope starts this far down the camera's up row and below the camera.
  static constexpr float kRopeDrop = 2.0f;
  static constexpr const char* kTexture = "Textures\\grapple_line.dds";

  Grapple() = default;
  // Leaves the actions it subscribed to.
  ~Grapple();
  Grapple(const Grapple&) = delete;
  Grapple& operator=(const Grapple&) = delete;

  // The winch: the first worn armor of the winch slot in the inventory; null when none is worn.
  static const ArmorData* WornWinch(const Inventory& inventory);

  // The rope texture, as the owner loads its resources at game start.
  void LoadTexture();
  // Subscribes the four actions (each pair once). The local player only.
  void BindKeys(InputManager& input);

  // One physics step of the local player on foot: the winch works the velocity (feet position,
  // velocity read and changed, step seconds). A step or a winch speed of 0 or less adds no speed.
  void Update(const Inventory& inventory, Fpt3 feet, Fpt3& velocity, float dt);
  // Rebuilds the rope from the player at the position to the hook, facing the graphics' camera:
  // with the camera matrix (the local player) it starts below the camera, without it 3 above the
  // feet.
  void UpdateLine(Fpt3 position, const Matrix* camera);
  // Draws the rope while there is a hook, with the particle shader lit around the feet (nothing
  // while the graphics have no particle shader).
  void Render();

  // Drops the line and sends the grapple-detach message.
  void SendDetach();
  // Ends this frame's key requests (retract, winch up, winch down).
  void ClearKeys();
  // Makes the physics world end the key requests after each frame's step, so a request holds for
  // the frame its key was held in.
  void ClearKeysAfterSteps(PhysicsWorld& world);

  // The key actions: each acts on the held state only, while no game window is open, and reports
  // the action handled.
  bool OnRetract(InputAction& action, int state);
  bool OnWinchUp(InputAction& action, int state);
  bool OnWinchDown(InputAction& action, int state);
  bool OnDetach(InputAction& action, int state);

  // The rope quad from start to hook, its face turned toward the eye: S - side, H - side,
  // S + side, H + side, v counting the texture repeats back from the hook.
  static std::array<SpriteVertex, 4> RopeQuad(Fpt3 start, Fpt3 hook, Fpt3 eye);

  Projectile* mHook = nullptr; // not owned
  Texture* mTexture = nullptr;
  Fpt3 mPosition;          // the feet at the last Update; the rope is lit there
  float mLineRate = 0.0f;  // units per second the line shortened in the last Update
  bool mPulling = false;   // the winch pulled during the last Update
  bool mRetract = false;   // held this frame
  bool mWinchUp = false;
  bool mWinchDown = false;
  bool mTaut = false;      // the winch holds the line at mLength
  float mLength = 0.0f;
  std::array<SpriteVertex, 4> mRope{}; // the quad UpdateLine built last

  // The grapple-detach message to the game server; installed with the local player's.
  Callback<void(PacketData message)> mSend;

private:
  // No line: the hook and every request go.
  void Drop();
  void ClearRequests();
  // The winch's pull on the velocity toward the hook at distance g along u.
  void Winch(const ArmorData& winch, Fpt3 toward, float g, Fpt3& velocity, float dt);
  // A key that counts: held this frame, with no game window open.
  bool Held(int state) const;

  InputManager* mInput = nullptr; // the manager BindKeys subscribed with
  std::unique_ptr<SpriteBatch> mBatch;
};
