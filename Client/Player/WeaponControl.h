#pragma once
// The local player's selected weapon in use: shots and melee swings, reloads from magazines or one
// cartridge at a time, the choice of ammunition, weapon swaps and the recoil that kicks the view.
// Every step changes the client's inventory copy at once and tells the server with its message;
// the server checks each against its own inventory and corrects the copy.
//
// A reload runs as a small machine: the state says what the reload is for (unload, load, change
// the kind of ammunition, or ready to fire), the step where it stands (unloaded, loading, cycling
// the action, idle); the timer counts down to the next step or shot. Random draws come from the
// game's 15-bit generator; a shot's seed is one draw, from which the server and every client fly
// the same pellets.
//
// Owned by the local player, which calls Update and UpdateRecoil once per in-game frame. Subscribes
// to its actions from BindActions until it is destroyed. Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Sound/SoundChannel.h"
#include "Shared/Content/AmmoRef.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Network/Callback.h"

#include <cstdint>

class AttackMode;
class InputManager;
class LocalPlayer;
class MeleeAttack;
class ProjectileAttack;
class WeaponData;
class WeaponObject;

class WeaponControl
{
public:
  enum State : int32_t
  {
    eUnload = 0,
    eLoad = 1,
    eChangeAmmo = 2, // unload, then load
    eReady = 3,
  };
  enum Step : int32_t
  {
    eUnloaded = 0, // the next frame decides
    eLoading = 1,  // waits the magazine's reload time
    eCycling = 2,  // waits the magazine's action time
    eIdle = 3,
  };
  // Below this stamina a shot kicks harder and its kick lasts longer.
  static constexpr float kTiredStamina = 40.0f;
  // A weapon in this condition or better never misfires; a ruined one fails at most this often.
  static constexpr float kWornCondition = 0.33f;
  static constexpr float kMostMisfire = 0.7f;

  explicit WeaponControl(LocalPlayer& player);
  ~WeaponControl();
  WeaponControl(const WeaponControl&) = delete;
  WeaponControl& operator=(const WeaponControl&) = delete;

  // "Reload", "Next Weapon", "Previous Weapon", "Next Ammo", "Previous Ammo".
  void BindActions(InputManager& input);

  // The frame's weapon step: the timer runs down; a held attack cancels a reload of a loaded
  // weapon; when the timer has run out, the next reload step, an automatic reload and the shot.
  void Update(bool attack, float dt);
  // The kick turns the view; moving the mouse (the frame's delta) absorbs it faster.
  void UpdateRecoil(float dt, float mouseDX, float mouseDY);
  // Starts a reload of the selected weapon when it is ready and one is needed.
  void RequestReload();
  // After the selected weapon changed: the server is told, the reload ends and the ammunition for
  // the next reload is chosen anew.
  void SwapWeapon();
  // The weapon after (+1) or before (-1) the selected one, none past either end; then SwapWeapon.
  void CycleWeapon(int direction);
  // The next (+1) or previous (-1) stack of the selected weapon's ammunition type to reload with.
  void CycleAmmo(int direction);

  bool OnAction(InputAction& action, int state);

  int32_t mState = eReady;
  int32_t mMagazine = 0; // the weapon type's first magazine
  int32_t mStep = eIdle;
  // The last reload found no chosen ammunition while cartridges were loaded: no automatic reload.
  bool mNoAmmo = false;
  float mTimer = 0.0f;         // seconds to the next step or shot
  float mRecoilKick = 0.0f;    // radians per second the view climbs
  float mRecoilAngle = 1.5707964f;
  float mRecoilDecay = 1.0f;   // kick lost per second, before the mouse's share
  SoundChannel mWeaponSound;   // reload and action sounds

  // The server-clock time at which the player saw the world (milliseconds): installed by the
  // connection's owner; 0 without it.
  Callback<int32_t()> mShotTime;
  // A melee blow's impact effect (point, flesh, material): installed by the impact effects.
  Callback<void(Fpt3 point, bool flesh, int32_t material)> mImpact;
  // The player's avatar: lowers its weapon while a reload runs (told each frame), swaps to the
  // newly selected weapon type (null for none), and plays its fire pose with the shooter's velocity.
  // Installed by the avatar; until then nothing shows.
  Callback<void(bool reloading)> mAvatarReloading;
  Callback<void(const WeaponData* weapon)> mAvatarSetWeapon;
  Callback<void(Fpt3 velocity)> mAvatarFire;

private:
  void CancelReload();
  void Reload(WeaponObject& weapon, const WeaponData& type);
  void AutoReload(WeaponObject& weapon, const WeaponData& type);
  void Unload(WeaponObject& weapon, const WeaponData& type);
  void LoadCartridges(WeaponObject& weapon, const WeaponData& type);
  void Fire(WeaponObject& weapon, const WeaponData& type);
  void FireProjectile(WeaponObject& weapon, const WeaponData& type, const ProjectileAttack& attack);
  void FireMelee(const WeaponObject& weapon, const MeleeAttack& attack);
  void FireFailure(const AttackMode& attack);
  void Kick(const ProjectileAttack& attack);
  void PlayReloadSound(const WeaponData& type);

  LocalPlayer& mPlayer;
  InputManager* mInput = nullptr;
};
