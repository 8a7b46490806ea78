#pragma once
// The client's own player: where it stands and looks, its vitals with their rates, life, party,
// experience and level, the movement controls, the inventory, the grapple and the flashlight.
// The server's messages set the record (Connection); each frame in a game Calc turns the mouse
// into the view, writes the renderer's camera, runs the vitals on at their rates and reports the
// position to the server about twenty times a second. The movement itself runs in the physics
// world's sub-steps (PlayerMovement). One global instance (gLocalPlayer), created at start-up.
// Main thread only.

#include "Client/Lights/Light.h"
#include "Client/Objects/Grapple.h"
#include "Client/Player/Avatar.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Player/HotkeyManager.h"
#include "Client/Player/Inventory.h"
#include "Client/Player/PlayerControls.h"
#include "Client/Player/PlayerMovement.h"
#include "Client/Player/PlayerScan.h"
#include "Client/Player/PlayerSounds.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Player/WeaponControl.h"
#include "Client/World/MovementState.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CrosshairInfo;
class PlayerHud;
class RespawnMenu;
class Graphics;
class InputManager;
class PhysicsWorld;
class ProjectileAttack;
class SettingsFile;
class SoundFile;
class VoxelOctree;

class LocalPlayer
{
public:
  // A correction further than this (squared units) holds the movement for kCorrectionHold.
  static constexpr float kFarCorrection = 40000.0f;
  static constexpr float kCorrectionHold = 1.5f; // seconds
  // From the feet to the body's origin: the capsule's half height and the hover.
  static constexpr float kBodyAboveFeet = 3.555f;
  static constexpr float kStartYaw = 2.3561945f;
  static constexpr Fpt3 kStartPosition{150.0f, 150.0f, 150.0f}; // the feet
  static constexpr float kVitalMax = 100.0f;
  // Seconds between two position messages at most.
  static constexpr float kStateInterval = 0.05f;
  // The eye above the feet while the avatar has no head to give it.
  static constexpr float kEyeHeight = Avatar::kStartEye.mZ;
  // Window events the server may ask for at once; more requests are refused with a log line.
  static constexpr size_t kMaxWindowEvents = 64;
  // The window events the client reports.
  enum WindowEvent : int32_t
  {
    eGUIClose = 0,
    eCraftingTabOpen = 1,
  };

  LocalPlayer();
  ~LocalPlayer();
  LocalPlayer(const LocalPlayer&) = delete;
  LocalPlayer& operator=(const LocalPlayer&) = delete;

  // The program's wiring: the physics world whose body and sub-steps the player drives (its
  // player tick becomes PhysicsTick), the terrain the movement probes, the input actions and the
  // settings ("Mouse Sensitivity", "Flip Vertical Mouselook"). Each may be left out in a test.
  void Install(PhysicsWorld* physics, const VoxelOctree* voxels);
  // Makes the player's weapon hotkeys, which cycle through the weapons of a type, and, once the
  // vertex-buffer pool exists, the edit modes; the input manager must outlive the player.
  void Initialize(InputManager& input);
  void BindActions(InputManager& input, const SettingsFile& settings);
  // Game start: the sounds the movement plays, the HUD's bars, its text lines and the respawn
  // window.
  void LoadResources();
  // The frame's own sounds of the player (landing, movement, sea, wind, grapple).
  void UpdateSounds();
  // The bars, icons and the crosshair information's bottom-bar lines, while the interface is shown
  // (the glass draws it).
  void RenderHud();
  // The scope overlay while aiming through a scoped weapon; true when it was drawn.
  bool RenderScope();
  // The selected weapon's first attack when it shoots through a scope; null otherwise.
  const ProjectileAttack* ScopedAttack() const;
  // The body in a main pass: the legs without the weapon, then the arms with it.
  void RenderAvatar(int pass);
  // Before the renderer goes: the bars are freed and the flashlight put out.
  void ReleaseResources();

  // The frame's update in a game: view and camera, controls, weapon, noclip hold, position
  // message, vitals, grapple line, flashlight.
  void Calc(float dt);
  // The renderer's camera, view and projection from the player's eye; the projection keeps its
  // last value while the back buffer has no size.
  void UpdateCamera(float dt, Graphics& graphics);

  // Places the feet (and the body's origin kBodyAboveFeet above them, when there is a body).
  void SetPosition(Fpt3 feet);
  // The server placed the player: far jumps hold the movement, then position, velocity and view
  // are taken over. A correction with a value that is not finite, or a position outside the
  // world, is dropped with a log line and false returned.
  bool ApplyCorrection(const UserMessages::Motion& motion);
  // Vitals from the server, each kept within 0..100; dropped with a log line when one is not
  // finite.
  void ApplyVitals(const UserMessages::Vitals& vitals);
  void ApplyExperience(float experience, int32_t level);
  // The server's life flag. True when it changed the player's state: only a change moves the
  // input block, so a repeated "alive" or "dead" changes nothing.
  bool SetAlive(bool alive);
  // Terrain editing and building off: the wiring edit mode starts.
  void LeaveEditModes();
  // What a death and a return to life do, in their order (the connection's hooks).
  void OnDied();
  void OnRespawned();

  // The position message from the current state; the velocity jump and the timer start again.
  // A position or velocity that is not finite is not sent: the body goes back to the last good
  // position, with a log line.
  void SendState();
  void SendNoclip();
  void SendJump();
  // The server asks to hear of a window event, or no longer.
  void AddWindowEvent(int32_t event);
  void RemoveWindowEvent(int32_t event);
  // One message per request of that event.
  void ReportWindowEvent(int32_t event);

  void ToggleFlashlight();
  void ToggleBeacon();
  void ToggleGui();
  // The name of what the view points at, for the crosshair information.
  void ScanObject();
  // The help page of what the view points at; closes the glass instead while help is on show.
  void PowerScanObject();

  // The carried weight and the armour's resistance, from the inventory's lists.
  float GetEncumbrance() const;
  // Makes the next weapon of the type the selected one and tells the weapon handling.
  void CycleWeaponOfType(int32_t weaponType);
  // The server's or the inventory window's choice of the selected weapon (0 none); the weapon
  // handling switches to it.
  void SelectWeapon(uint32_t invID);

  // True when any point 1 to 5 units above the feet holds water or ground.
  bool IsInsideGround() const;
  bool IsCameraUnderWater() const;
  // The movement state the physics world shares (the player's own while there is none).
  MovementState& Movement();
  const MovementState& Movement() const;
  // Where the body stands: turned by the yaw about z, at the feet.
  Matrix BodyMatrix() const;
  const Matrix& CameraMatrix() const { return mCamera; }
  // The eye's world matrix of the last frame, which the renderer's camera takes over.
  const Matrix& EyeMatrix() const { return mEye; }
  bool IsInputBlocked() const { return mControls.mInputBlock > 0; }
  Fpt3 FeetPosition() const { return mPosition; }

  int32_t mPartyId = 0; // 0 none
  UserMessages::Vitals mVitals{kVitalMax, 0, kVitalMax, 0, kVitalMax, 0, kVitalMax, 0};
  bool mAlive = true;
  Fpt3 mPosition = kStartPosition; // the feet
  Fpt3 mVelocity;
  float mYaw = kStartYaw; // radians, -pi..pi
  float mPitch = 0.0f;    // radians, positive looks down
  float mExperience = 0.0f;
  int32_t mLevel = 0;
  float mEnergyUse = 0.0f;
  float mVelocityJump = 0.0f; // the largest sudden velocity change since the last message
  float mMouseSensitivity = 0.0f;
  float mStateTimer = 0.0f; // seconds since the last position message
  PlayerControls mControls;
  PlayerMovement mMovement;
  WeaponControl mWeapon;
  Inventory mInventory;
  std::unique_ptr<HotkeyManager> mHotkeys; // made by Initialize
  // The edit modes; made by Initialize when there is a vertex-buffer pool.
  std::unique_ptr<BuildingMode> mBuilding;
  std::unique_ptr<TerrainEditMode> mTerrainEdit;
  std::vector<int32_t> mWindowEvents;
  // The player's own body, seen in first person; its head gives the eye. Its model comes with the
  // server's game start; ray casts test it under BodyMatrix.
  Avatar mAvatar;
  // The player's grapple line and its winch.
  Grapple mGrapple;
  Light mFlashlight;
  PlayerSounds mSounds;
  std::unique_ptr<PlayerHud> mHud; // null until the first game start
  std::unique_ptr<CrosshairInfo> mCrosshair; // null until the first game start
  std::unique_ptr<RespawnMenu> mRespawnMenu; // null until the first game start

  // Sends a message to the game server; installed by the connection's owner.
  Callback<void(PacketData message)> mSend;
  // The terrain edit mode switched off, the respawn window shown (with its timer and delay from the
  // connection's window state): the edit modes and start-up install them.
  Callback<void()> mDisableTerrainEdit;
  Callback<void()> mShowRespawnMenu;
  // Whether the help window is on show, and its page for a scanned target: the help window installs
  // them.
  Callback<bool()> mHelpShown;
  Callback<void(const ScanTarget& target)> mShowHelp;
  // Whether the crafting page is on show (a request for its event is then answered at once).
  Callback<bool()> mCraftingTabShown;

private:
  // The body's frame: weapon put away when none is selected, clip, aim and recoil.
  void UpdateAvatar(float dt);
  friend class PlayerControls;
  friend class PlayerMovement;
  friend class WeaponControl;

  void Send(PacketData message);
  void RunVitals(float dt);
  void UpdateFlashlight();

  PhysicsWorld* mPhysics = nullptr;
  InputManager* mInput = nullptr;
  const SettingsFile* mSettings = nullptr; // the crosshair information's, read at game start
  MovementState mOwnMovement;
  Matrix mCamera;                         // rows right, up, forward at the feet
  Matrix mEye;
  Fpt3 mLastGoodPosition = kStartPosition;
  SoundFile* mJumpSound = nullptr;
};

// The local player; null before start-up creates it and after shutdown.
extern LocalPlayer* gLocalPlayer;
