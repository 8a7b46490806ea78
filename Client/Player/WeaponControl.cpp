/*
 * Carries out the local player's shots, swings, reloads and weapon swaps. Key presses and the
 * automatic reload choose a goal in mState; Update then works towards it through mStep, one wait
 * of mTimer at a time, and shoots once the goal is back at eReady. Reload steps and attacks share
 * that timer, so each holds up the other. Cartridges move between the weapon and its inventory
 * stack as the steps run, and packets report the changes. A shot only adds to the recoil;
 * UpdateRecoil turns it into view movement afterwards.
 */
#include "Client/Player/WeaponControl.h"

#include "Client/Input/InputManager.h"
#include "Client/NPCs/NPC.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/Entity.h"
#include "Client/Sound/SoundManager.h"
#include "Client/State/ClientState.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/Magazine.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/Quaternion.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectRef.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
using Subscriber = InputAction::Subscriber;

// BindActions and the destructor walk this same list, so each subscription is undone. OnAction
// handles a name it does not compare as "previous ammo", so a new entry here needs its own branch
// there.
constexpr std::array<const char*, 5> kActions = {"reload", "next weapon", "previous weapon", "next ammo",
                                                 "previous ammo"};

// 0 to 1 from the game's generator.
float Draw()
{
  return float(Random::Next()) / float(Random::kMax);
}

void Play2D(const std::string& name)
{
  if (gSound != nullptr && !name.empty())
    gSound->PlayNamedSound2D(name);
}

const WeaponData* TypeOf(const WeaponObject& weapon)
{
  return gWeapons != nullptr ? gWeapons->GetWeapon(weapon.mTypeID.mID) : nullptr;
}

bool HoldsCartridges(const WeaponObject& weapon)
{
  return weapon.mAmmoCount > 0;
}

bool Full(const WeaponObject& weapon, const Magazine& magazine)
{
  return weapon.mAmmoCount >= magazine.mClipSize;
}

// The stack of the chosen ammunition, when there is one with cartridges.
bool HasStock(const AmmoObject* stack)
{
  return stack != nullptr && stack->mCount > 0;
}
} // namespace

WeaponControl::WeaponControl(LocalPlayer& player)
    : mPlayer(player)
{
}

WeaponControl::~WeaponControl()
{
  // Without BindActions there is nothing to undo. After it, the input manager must outlive this
  // object, since the pointer is used again here.
  if (mInput == nullptr)
    return;
  for (const char* name : kActions)
    mInput->GetAction(name).Unsubscribe(Subscriber::Bind<&WeaponControl::OnAction>(this));
}

void WeaponControl::BindActions(InputManager& input)
{
  mInput = &input;
  for (const char* name : kActions)
    input.GetAction(name).Subscribe(Subscriber::Bind<&WeaponControl::OnAction>(this));
}

bool WeaponControl::OnAction(InputAction& action, int state)
{
  if (state != eInputPress || gGameState != eInGame)
    return true;
  const std::string& name = action.Name();
  if (name == "reload")
  {
    // Blocked input holds back the reload alone; weapon and ammunition changes do not ask for it.
    if (!mPlayer.IsInputBlocked())
      RequestReload();
  }
  else if (name == "next weapon" || name == "previous weapon")
    CycleWeapon(name == "next weapon" ? 1 : -1);
  else
    CycleAmmo(name == "next ammo" ? 1 : -1);
  return true;
}

void WeaponControl::Update(bool attack, float dt)
{
  mTimer -= dt;
  if (mAvatarReloading.IsSet() == 0)
    mAvatarReloading(mState != eReady);
  WeaponObject* weapon = mPlayer.mInventory.SelectedWeapon();
  // An attack may interrupt loading or unloading, and the cleared timer lets the shot go in this
  // same frame. Cycling is left out so that the action time after the first cartridge is always
  // waited through.
  if (weapon != nullptr && mStep != eIdle && mStep != eCycling && attack && HoldsCartridges(*weapon))
    CancelReload();
  if (mTimer > 0.0f)
    return;
  // Dropping the overshoot rounds each wait up to whole frames: an attack time of 0.1 s at 0.016 s
  // a frame fires every 7 frames, or 0.112 s.
  mTimer = 0.0f;
  const WeaponData* type = weapon != nullptr ? TypeOf(*weapon) : nullptr;
  if (type == nullptr)
    return;
  // The order matters. Reload may return to eReady, which lets AutoReload ask for the next load at
  // once; that request changes mState, so an empty weapon with stock starts reloading instead of
  // failing to fire. The requested reload takes its first step in the next frame.
  Reload(*weapon, *type);
  AutoReload(*weapon, *type);
  if (mState == eReady && attack)
    Fire(*weapon, *type);
}

void WeaponControl::CancelReload()
{
  // No cartridges need to be put back: unloading moves them when its step starts, loading only
  // when its wait is over, so an interrupted load has moved none.
  mState = eReady;
  mStep = eIdle;
  mTimer = 0.0f;
  mWeaponSound.Stop();
}

// Only picks the goal; Reload does the work from the next Update on. A reload already running is
// not restarted.
void WeaponControl::RequestReload()
{
  WeaponObject* weapon = mPlayer.mInventory.SelectedWeapon();
  const WeaponData* type = weapon != nullptr ? TypeOf(*weapon) : nullptr;
  if (mState != eReady || type == nullptr)
    return;
  // Each accepted request lifts the block on automatic reloads, and the branch below that finds no
  // chosen stack sets it again.
  mNoAmmo = false;
  const AmmoObject* stack = mPlayer.mInventory.FindCurrentAmmo();
  const Magazine* magazine = type->GetMagazine();
  if (magazine == nullptr)
    return;
  // A belt-fed weapon keeps its count at 0 and so comes through here as well; its load merely ties
  // it to the chosen stack.
  if (!HoldsCartridges(*weapon) || !weapon->mAmmo.Valid())
  {
    // An empty stack is enough to get past this test, but Reload checks the count and goes back to
    // eReady.
    if (stack != nullptr)
      mState = eLoad;
  }
  else if (stack == nullptr)
  {
    // The cartridges go back to the inventory. Without the flag, AutoReload would load the weapon
    // again as soon as a stocked kind is chosen.
    mState = eUnload;
    mNoAmmo = true;
  }
  else if (stack->GetAmmo() != weapon->mAmmo)
    mState = eChangeAmmo;
  else if (!Full(*weapon, *magazine))
    mState = magazine->mIndivualReload ? eLoad : eUnload; // a part-empty magazine is emptied and refilled
}

void WeaponControl::AutoReload(WeaponObject& weapon, const WeaponData& type)
{
  const Magazine* magazine = type.GetMagazine();
  if (magazine == nullptr || !mPlayer.mAlive || mState != eReady)
    return;
  Inventory& inventory = mPlayer.mInventory;
  const AmmoObject* chosen = inventory.FindCurrentAmmo();
  const bool emptyAndStocked = !HoldsCartridges(weapon) && !mNoAmmo && HasStock(chosen);
  // Weapons with a clip, and belt-fed ones not yet tied to a kind of ammunition, reload when
  // empty. The rest of the method is for a belt-fed weapon that already has its kind.
  if (magazine->mClipSize > 0 || !weapon.mAmmo.Valid())
  {
    if (emptyAndStocked)
      RequestReload();
    return;
  }
  // The belt has run dry and the player has chosen another kind, so the weapon is tied to that
  // one. While the choice is still the dry kind, nothing happens.
  const AmmoObject* loaded = inventory.FindAmmo(weapon.mAmmo);
  if (loaded != nullptr && loaded->mCount == 0 && chosen != nullptr && chosen->GetAmmo() != weapon.mAmmo)
    RequestReload();
}

// First finishes the step whose wait has just ended, then, if that left the weapon idle, starts
// the next one for mState. Both can happen in one call, so single cartridges follow each other
// without a lost frame.
void WeaponControl::Reload(WeaponObject& weapon, const WeaponData& type)
{
  const Magazine* magazine = type.GetMagazine();
  if (magazine == nullptr)
    return;
  if (mStep == eLoading)
    LoadCartridges(weapon, type);
  else if (mStep == eCycling)
  {
    mStep = eIdle;
    PlayReloadSound(type);
  }
  else if (mStep == eUnloaded)
  {
    if (magazine->mIndivualReload)
    {
      // Single cartridges come out one per reload time, and this repeats until the weapon is
      // empty.
      if (HoldsCartridges(weapon))
      {
        Unload(weapon, type);
        return;
      }
      mStep = eIdle;
      // A plain unload ends here. For a change of ammunition the state stays, and the switch below
      // turns it into a load.
      if (mState == eUnload)
        mState = eReady;
    }
    else
    {
      mStep = eIdle;
      // A part-empty magazine is refilled by way of eReady: AutoReload, next in the same frame,
      // finds the weapon empty and requests the load. With 12 of 30 loaded and 50 in the stack,
      // the unload makes it 0 and 62, the load 30 and 32.
      if (mState != eChangeAmmo)
      {
        mState = eReady;
        return;
      }
      mState = eLoad;
    }
  }
  // LoadCartridges may have started cycling the action, which has its own wait to run.
  if (mStep != eIdle)
    return;
  switch (mState)
  {
  case eLoad:
    // Also ends a cartridge-by-cartridge reload when the stack runs out before the weapon is full.
    if (HasStock(mPlayer.mInventory.FindCurrentAmmo()))
    {
      mStep = eLoading;
      mTimer = magazine->mReloadTime;
      PlayReloadSound(type);
    }
    else
      mState = eReady;
    break;
  case eChangeAmmo:
    if (!HoldsCartridges(weapon))
      mState = eLoad;
    else
      Unload(weapon, type);
    break;
  case eUnload:
    Unload(weapon, type);
    break;
  default:
    break;
  }
}

// Needs a weapon type with a magazine, which Reload has checked.
void WeaponControl::Unload(WeaponObject& weapon, const WeaponData& type)
{
  const Magazine& magazine = *type.GetMagazine();
  // A whole magazine comes out without a wait, so the next frame goes on; a single cartridge takes
  // the full reload time.
  mTimer = magazine.mIndivualReload ? magazine.mReloadTime : 0.0f;
  mStep = eUnloaded;
  // Looked up before the weapon's ammunition is reset below, since that names the stack to give
  // back to.
  AmmoObject* stack = mPlayer.mInventory.FindAmmo(weapon.mAmmo);
  // The minimum keeps an empty weapon at 0; subtracting a fixed 1 would wrap the unsigned count.
  const uint32_t returned = magazine.mIndivualReload ? std::min(weapon.mAmmoCount, 1u) : weapon.mAmmoCount;
  weapon.mAmmoCount -= returned;
  if (stack != nullptr)
    stack->mCount += returned;
  if (weapon.mAmmoCount == 0)
    weapon.mAmmo = AmmoRef();
  mPlayer.Send(Encode(eReload, WeaponPacket{weapon.mInvID}));
  PlayReloadSound(type);
}

void WeaponControl::LoadCartridges(WeaponObject& weapon, const WeaponData& type)
{
  const Magazine& magazine = *type.GetMagazine();
  // Idle by default, so that Reload carries on at once with whatever state is left here; only the
  // first cartridge replaces it with cycling.
  mStep = eIdle;
  AmmoObject* stack = mPlayer.mInventory.FindCurrentAmmo();
  // The choice may have changed during the wait, so the stack is looked up again.
  if (stack == nullptr)
  {
    mState = eReady;
    return;
  }
  if (magazine.mIndivualReload)
  {
    // Another kind was chosen midway. Kinds are not mixed in one weapon, so what is loaded comes
    // out first.
    if (HoldsCartridges(weapon) && weapon.mAmmo != stack->GetAmmo())
    {
      mState = eChangeAmmo;
      return;
    }
    // The first cartridge sets the kind and works the action, which adds a wait before the next
    // cartridge or shot.
    if (!HoldsCartridges(weapon))
    {
      weapon.mAmmo = stack->GetAmmo();
      Play2D(magazine.mActionSound2D);
      mStep = eCycling;
      mTimer = magazine.mActionTime;
    }
    if (stack->mCount > 0)
    {
      --stack->mCount;
      ++weapon.mAmmoCount;
    }
    // Until the weapon is full the state stays eLoad, and Reload starts on the next cartridge.
    if (Full(weapon, magazine))
      mState = eReady;
  }
  else
  {
    weapon.mAmmo = stack->GetAmmo();
    // The count is replaced, not added to, so the magazine must have been emptied before. A clip
    // of 30 takes 30 from a stack of 50, or all 12 from a stack of 12. A belt-fed clip size of 0
    // takes none and leaves just the kind set above.
    const uint32_t loaded = std::min(stack->mCount, magazine.mClipSize);
    weapon.mAmmoCount = loaded;
    stack->mCount -= loaded;
    mState = eReady;
  }
  mPlayer.Send(Encode(ChangeAmmoPacket{weapon.mInvID, weapon.mAmmo.Packed()}));
}

void WeaponControl::Fire(WeaponObject& weapon, const WeaponData& type)
{
  if (type.mAttacks.IsEmpty())
    return;
  // Only the first attack is used. The casts below rely on mAttackType matching the object's real
  // class.
  const AttackMode& attack = type.mAttacks[0];
  if (attack.mAttackType == AttackMode::eProjectileAttack)
    FireProjectile(weapon, type, static_cast<const ProjectileAttack&>(attack));
  else if (attack.mAttackType == AttackMode::eMeleeAttack)
    FireMelee(weapon, static_cast<const MeleeAttack&>(attack));
}

void WeaponControl::FireProjectile(WeaponObject& weapon, const WeaponData& type, const ProjectileAttack& attack)
{
  const Magazine* magazine = type.GetMagazine();
  // A belt-fed weapon fires straight from the stack; one without a magazine never holds a round.
  const bool fromStack = magazine != nullptr && magazine->mClipSize == 0;
  // The stack comes from the kind the weapon is tied to, not from the player's current choice,
  // which counts only after a reload.
  AmmoObject* stack = fromStack ? mPlayer.mInventory.FindAmmo(weapon.mAmmo) : nullptr;
  const bool loaded = fromStack ? HasStock(stack) : HoldsCartridges(weapon);
  // Condition 0.33 or more gives 0, 0.23 gives 0.3, and below about 0.1 the limit of 0.7 holds. A
  // misfire uses up no cartridge.
  const float misfire = std::clamp((kWornCondition - weapon.mCondition) * 3.0f, 0.0f, kMostMisfire);
  if (!loaded || Draw() < misfire)
  {
    FireFailure(attack);
    return;
  }
  // The local projectiles and the packet must carry this same number; a second draw would make
  // their pellets differ.
  const int32_t seed = Random::Next();
  const Matrix& eye = mPlayer.EyeMatrix();
  if (gProjectiles != nullptr)
  {
    ObjectRef shooter;
    shooter.SetLocalPlayer();
    gProjectiles->FireWeapon(weapon.mAmmo, int32_t(weapon.mTypeID.mID), eye, mPlayer.mVelocity, seed, shooter,
                             weapon.mCondition);
  }
  ProjectileFirePacket packet;
  packet.mClientClock = mShotTime.IsSet() == 0 ? mShotTime() : 0;
  packet.mWeaponInvID = weapon.mInvID;
  packet.mSpreadSeed = seed;
  const Quaternion view = Quaternion::FromMatrix(eye);
  packet.mRotation[0] = view.mW;
  packet.mRotation[1] = view.mX;
  packet.mRotation[2] = view.mY;
  packet.mRotation[3] = view.mZ;
  packet.mMuzzle = eye.mPos;
  packet.mShooterVelocity = mPlayer.mVelocity;
  mPlayer.Send(Encode(packet));
  Play2D(attack.mAttackSound2D);
  mTimer += attack.mAttackTime;
  // Only stores the kick, so the shot just fired is not turned by its own recoil.
  Kick(attack);
  // The check for a loaded weapon above guarantees a stack with at least one cartridge here, so
  // neither count can wrap.
  if (fromStack)
    --stack->mCount;
  else
    --weapon.mAmmoCount;
  if (mAvatarFire.IsSet() == 0)
    mAvatarFire(mPlayer.mVelocity);
}

// A tired player kicks up to four times harder, and the kick lasts longer.
void WeaponControl::Kick(const ProjectileAttack& attack)
{
  const float stamina = mPlayer.mVitals.mEndurance;
  float harder = 1.0f;
  float longer = 1.0f;
  // Stamina 20 gives harder = 2.5 and longer = 2.25; stamina 0 gives 4 and 3. Just below the
  // limit, longer already jumps to about 1.5.
  if (stamina < kTiredStamina)
  {
    harder = 1.0f + (kTiredStamina - stamina) * 0.025f * 3.0f;
    longer = 1.0f + harder * 0.5f;
  }
  // Adds to what is left of earlier kicks, so rapid fire builds up; the draw varies each kick
  // between 0.75 and 1.25 times.
  mRecoilKick += attack.mRecoil * harder * (0.75f + Draw() * 0.5f);
  // Spreads 0.4 radians to either side of a quarter turn, so the kick is mostly pitch, with at
  // most about 0.39 of it going sideways.
  mRecoilAngle = 1.1707964f + Draw() * 0.8f;
  // A kick without a decay time is gone at once.
  if (!(attack.mRecoilDecay > 0.0f) || !std::isfinite(mRecoilKick))
  {
    mRecoilKick = 0.0f;
    mRecoilDecay = 0.0f;
    return;
  }
  // Set so that the kick falls evenly to zero in the decay time multiplied by longer. A kick of
  // 0.6 with a decay time of 0.3 s loses 2 a second when rested.
  mRecoilDecay = mRecoilKick / attack.mRecoilDecay / longer;
}

void WeaponControl::FireMelee(const WeaponObject& weapon, const MeleeAttack& attack)
{
  // No timer is set here, so a held attack tries again each frame until stamina suffices.
  if (attack.mEnduranceFired > mPlayer.mVitals.mEndurance)
    return;
  mTimer += attack.mAttackTime;
  Play2D(attack.mAttackSound2D);
  const Matrix& eye = mPlayer.EyeMatrix();
  std::vector<RayHit> hits;
  RayCastWorld(eye.mPos, eye.mForward, attack.mAttackRange, hits, true, true);
  MeleeAttackPacket packet;
  packet.mWeaponInvID = weapon.mInvID;
  packet.mOrigin = eye.mPos;
  packet.mDirection = mPlayer.mVelocity;
  for (const RayHit& hit : hits)
  {
    // The blow passes through water (voxels 1 to 4) and the player's own body to whatever comes
    // next in the list.
    const bool water = hit.mKind == eRayHitVoxel && hit.mReference.mMaterial >= 1 && hit.mReference.mMaterial <= 4;
    if (hit.mKind == eRayHitLocalPlayer || water)
      continue;
    // A cube stops the blow: nothing behind it is struck, and the packet goes out without a hit
    // recorded.
    if (hit.mKind == eRayHitCube)
      break;
    packet.mHit = true;
    packet.mHitKind = uint8_t(hit.mKind);
    packet.mHitPoint = hit.mPoint;
    bool flesh = true;
    int32_t material = 0;
    switch (hit.mKind)
    {
    case eRayHitVoxel:
      packet.mVoxel = hit.mCell;
      flesh = false;
      material = int32_t(hit.mReference.mMaterial);
      break;
    case eRayHitObject:
      packet.mTargetID = hit.mReference.mObject->mID;
      packet.mHitData = hit.mReference.mObject->Position();
      flesh = false;
      break;
    case eRayHitNPC:
      packet.mTargetID = hit.mReference.mNPC->mID;
      packet.mHitData = hit.mReference.mNPC->DisplayedPosition();
      break;
    default:
      // Every kind without a case of its own is read as a player, so a new kind of hit needs its
      // own case.
      packet.mTargetID = hit.mReference.mEntity->mUserId;
      packet.mHitData = hit.mReference.mEntity->Position();
      break;
    }
    if (mImpact.IsSet() == 0)
      mImpact(hit.mPoint, flesh, material);
    break;
  }
  // Sent for a swing that struck nothing as well.
  mPlayer.Send(Encode(packet));
  if (mAvatarFire.IsSet() == 0)
    mAvatarFire(mPlayer.mVelocity);
}

void WeaponControl::FireFailure(const AttackMode& attack)
{
  Play2D("Gun Fire Failure2D");
  // Spaces the failure sound at the weapon's rate of fire while the attack is held.
  mTimer += attack.mAttackTime;
}

void WeaponControl::UpdateRecoil(float dt, float mouseDX, float mouseDY)
{
  mPlayer.mPitch -= std::sin(mRecoilAngle) * mRecoilKick * dt;
  mPlayer.mYaw -= std::cos(mRecoilAngle) * mRecoilKick * dt;
  const float mouse = std::sqrt(mouseDX * mouseDX + mouseDY * mouseDY);
  // A mouse movement of 20 in a frame triples the decay (20 * 0.1 + 1). Stopping at zero keeps the
  // view from being pulled back.
  mRecoilKick = std::max(0.0f, mRecoilKick - (mouse * 0.1f + 1.0f) * mRecoilDecay * dt);
}

void WeaponControl::SwapWeapon()
{
  Inventory& inventory = mPlayer.mInventory;
  mPlayer.Send(Encode(eWeaponSwap, WeaponPacket{inventory.mSelectedWeapon}));
  // Also clears the timer, so the new weapon does not inherit the old one's wait.
  CancelReload();
  const WeaponObject* weapon = mPlayer.mInventory.SelectedWeapon();
  const WeaponData* type = weapon != nullptr ? TypeOf(*weapon) : nullptr;
  inventory.mChosenAmmo = AmmoRef();
  // The loaded kind is preferred, so that a reload tops the weapon up instead of changing its
  // ammunition. Failing that, the first stack of the right type is taken, or none.
  if (type != nullptr && inventory.FindAmmo(weapon->mAmmo) != nullptr)
    inventory.mChosenAmmo = weapon->mAmmo;
  else if (const Magazine* magazine = type != nullptr ? type->GetMagazine() : nullptr)
  {
    auto first = std::find_if(inventory.mAmmoStacks.begin(), inventory.mAmmoStacks.end(),
                              [&](const AmmoObject& stack) { return stack.GetAmmo().mType == magazine->mAmmoType; });
    if (first != inventory.mAmmoStacks.end())
      inventory.mChosenAmmo = first->GetAmmo();
  }
  Play2D("WeaponSwap2D");
  if (mAvatarSetWeapon.IsSet() == 0)
    mAvatarSetWeapon(type);
}

void WeaponControl::CycleWeapon(int direction)
{
  Inventory& inventory = mPlayer.mInventory;
  const std::vector<WeaponObject>& weapons = inventory.mWeapons;
  if (weapons.empty())
    return;
  const WeaponObject* selected = mPlayer.mInventory.SelectedWeapon();
  if (selected == nullptr)
    inventory.mSelectedWeapon = (direction > 0 ? weapons.front() : weapons.back()).mInvID;
  else
  {
    // The subtraction needs the selected weapon to lie inside this very vector. The result is
    // signed so that a step before the first shows as -1.
    const ptrdiff_t next = (selected - weapons.data()) + direction;
    // ID 0 means empty hands, a stop between the ends: from the last of three weapons, next
    // selects none, and next again the first.
    inventory.mSelectedWeapon = next < 0 || next >= ptrdiff_t(weapons.size()) ? 0 : weapons[size_t(next)].mInvID;
  }
  SwapWeapon();
}

void WeaponControl::CycleAmmo(int direction)
{
  const WeaponObject* weapon = mPlayer.mInventory.SelectedWeapon();
  const WeaponData* type = weapon != nullptr ? TypeOf(*weapon) : nullptr;
  const Magazine* magazine = type != nullptr ? type->GetMagazine() : nullptr;
  if (magazine == nullptr)
    return;
  Inventory& inventory = mPlayer.mInventory;
  const auto count = ptrdiff_t(inventory.mAmmoStacks.size());
  const int32_t chosen = inventory.FindAmmoIndex(inventory.mChosenAmmo);
  // With nothing chosen the search enters from the near end. With no stacks at all, the start
  // already lies out of range and the loop does not run.
  ptrdiff_t index = chosen >= 0 ? chosen + direction : (direction > 0 ? 0 : count - 1);
  // Cleared after its index was read. A search that runs off the end leaves nothing chosen, and
  // the next press starts over.
  inventory.mChosenAmmo = AmmoRef();
  for (; index >= 0 && index < count; index += direction)
  {
    const AmmoRef ammo = inventory.mAmmoStacks[size_t(index)].GetAmmo();
    if (ammo.mType == magazine->mAmmoType)
    {
      inventory.mChosenAmmo = ammo;
      return;
    }
  }
}

void WeaponControl::PlayReloadSound(const WeaponData& type)
{
  const Magazine* magazine = type.GetMagazine();
  if (gSound == nullptr || magazine == nullptr || magazine->mReloadSound2D.empty())
    return;
  // All reload sounds share one channel, so a new step cuts off the sound of the last.
  mWeaponSound.Stop();
  if (SoundFile* sound = gSound->GetSound(magazine->mReloadSound2D))
    mWeaponSound.Play(sound, false);
}
