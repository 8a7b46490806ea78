/*
 * Runs the local player frame by frame and ties its controls, movement, weapon, avatar, inventory,
 * sounds and edit modes together. Calc drives the frame in a fixed order, from the view through
 * the shot, the sounds and the report to the server to the display, with mCamera and mEye as
 * shared results that later steps read. The Apply methods take in the server's values and refuse
 * those that are not finite, while the Send methods report back. Initialize and BindActions belong
 * before LoadResources, which skips parts whose inputs are still null.
 */
#include "Client/Player/LocalPlayer.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Player/PlayerHud.h"
#include "Client/Player/PlayerView.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Sound/SoundManager.h"
#include "Client/Windows/CrosshairInfo.h"
#include "Client/Windows/RespawnMenu.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

LocalPlayer* gLocalPlayer = nullptr;

namespace
{
// SendState reports an impact only when the velocity jump is above this; a smaller one is dropped.
constexpr float kVelocityJumpFlag = 1.0f;

bool Finite(Fpt3 v)
{
  return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ);
}

float ClampVital(float value)
{
  return std::clamp(value, 0.0f, LocalPlayer::kVitalMax);
}

void PlaySound2D(const char* name)
{
  if (gSound != nullptr)
    if (SoundFile* sound = gSound->GetSound(name))
      gSound->PlayOneShotSound2D(sound);
}
} // namespace

LocalPlayer::LocalPlayer()
    : mControls(*this)
    , mMovement(*this)
    , mWeapon(*this)
{
  mAvatar.mFirstPerson = true;
  mWeapon.mAvatarReloading = Callback<void(bool)>::Bind<&Avatar::SetReloading>(&mAvatar);
  mWeapon.mAvatarSetWeapon = Callback<void(const WeaponData*)>::Bind<&Avatar::SetWeapon>(&mAvatar);
  mWeapon.mAvatarFire = Callback<void(Fpt3)>::Bind<&Avatar::FireWeapon>(&mAvatar);
  // Gives the view matrices valid values before the first Calc, for anything that reads them
  // earlier.
  mCamera = PlayerView::CameraMatrix(mPitch, mYaw, mPosition);
  mEye = PlayerView::EyeMatrix(mCamera, mYaw, mAvatar.GetEyeOffset());
  mControls.mYawMatrix = PlayerView::YawMatrix(mYaw);
  mFlashlight.mLightType = Light::eSpotLight;
}

// The tick callback points into mMovement, which dies with this object, so the physics world must
// stop calling it. The world therefore has to outlive the player, or be taken away first with
// Install(nullptr).
LocalPlayer::~LocalPlayer()
{
  if (mPhysics != nullptr)
    mPhysics->mPlayerTick = {};
}

void LocalPlayer::Install(PhysicsWorld* physics, const VoxelOctree* voxels)
{
  mPhysics = physics;
  mMovement.mVoxels = voxels;
  if (physics == nullptr)
    return;
  physics->mPlayerTick = Callback<void(MovementState&, float)>::Bind<&PlayerMovement::PhysicsTick>(&mMovement);
  // With mPhysics now set, this moves the physics body to where the player already stands.
  SetPosition(mPosition);
}

void LocalPlayer::Initialize(InputManager& input)
{
  mHotkeys = std::make_unique<HotkeyManager>(input, mInventory);
  mHotkeys->mCycleWeaponOfType = Callback<void(int32_t)>::Bind<&LocalPlayer::CycleWeaponOfType>(this);
  // Without a vertex buffer pool both edit modes stay null. They are made as a pair, so a test of
  // mTerrainEdit alone covers mBuilding elsewhere.
  if (gVertexBufferPool == nullptr)
    return;
  mBuilding = std::make_unique<BuildingMode>(*this, input, *gVertexBufferPool);
  mTerrainEdit = std::make_unique<TerrainEditMode>(*this, input, *gVertexBufferPool);
  // Each mode gets a way to turn the other off. The callbacks hold raw pointers, so both modes
  // must exist before they are bound.
  mDisableTerrainEdit = Callback<void()>::Bind<&TerrainEditMode::Disable>(mTerrainEdit.get());
  mBuilding->mDisableTerrainEdit = mDisableTerrainEdit;
  mTerrainEdit->mDisableBuilding = Callback<void()>::Bind<&BuildingMode::Disable>(mBuilding.get());
}

void LocalPlayer::BindActions(InputManager& input, const SettingsFile& settings)
{
  mInput = &input;
  mSettings = &settings;
  mMouseSensitivity = settings.GetFloat("Mouse Sensitivity");
  mControls.BindActions(input, settings);
  mWeapon.BindActions(input);
}

// The HUD, crosshair and respawn menu are built only when missing, so a call after
// ReleaseResources builds them again and a repeated call does not replace them.
void LocalPlayer::LoadResources()
{
  if (gVertexBufferPool != nullptr && mHud == nullptr)
    mHud = std::make_unique<PlayerHud>();
  if (gVertexBufferPool != nullptr && mInput != nullptr && mSettings != nullptr && mCrosshair == nullptr)
  {
    mCrosshair = std::make_unique<CrosshairInfo>(*mSettings, *mInput);
    // The status line names the edit mode that is on.
    if (mTerrainEdit != nullptr)
    {
      mCrosshair->mTerrainEditActive = Callback<bool()>::Bind<&TerrainEditMode::IsActive>(mTerrainEdit.get());
      mCrosshair->mBuildingActive = Callback<bool()>::Bind<&BuildingMode::IsActive>(mBuilding.get());
    }
  }
  if (gVertexBufferPool != nullptr && mRespawnMenu == nullptr)
  {
    mRespawnMenu = std::make_unique<RespawnMenu>();
    // The menu gets the callback as it is now; installing mSend on the player later does not reach
    // it.
    mRespawnMenu->mSend = mSend;
    mRespawnMenu->Init();
  }
  if (mTerrainEdit != nullptr)
  {
    mBuilding->Initialize();
    mTerrainEdit->Initialize();
  }
  mGrapple.LoadTexture();
  if (gSound == nullptr)
    return;
  mJumpSound = gSound->GetSound("Jump2D");
  mSounds.Load();
}

void LocalPlayer::UpdateSounds()
{
  MovementState& movement = Movement();
  PlayerSounds::Frame frame;
  frame.mLanded = movement.mLanded;
  // Cleared before the return for missing sound, so a landing is taken once and cannot be played
  // late.
  movement.mLanded = false;
  if (gSound == nullptr)
    return;
  frame.mWaterFraction = mControls.mWaterFraction;
  frame.mCameraUnderWater = IsCameraUnderWater();
  frame.mAlive = mAlive;
  frame.mVelocity = mVelocity;
  frame.mAirTime = movement.mAirTime;
  frame.mLineRate = mGrapple.mLineRate;
  frame.mLineTaut = mGrapple.mTaut;
  frame.mCamera = mEye.mPos;
  if (gWorldMap != nullptr)
    frame.mMapWidth = gWorldMap->mBoundsMax.mX - gWorldMap->mBoundsMin.mX;
  mSounds.Update(frame);
}

// The state has two homes: the physics world's once one is installed, otherwise mOwnMovement. Do
// not keep the reference across Install, which switches between them without copying.
MovementState& LocalPlayer::Movement()
{
  return mPhysics != nullptr ? mPhysics->mMovement : mOwnMovement;
}

const MovementState& LocalPlayer::Movement() const
{
  return mPhysics != nullptr ? mPhysics->mMovement : mOwnMovement;
}

void LocalPlayer::Calc(float dt)
{
  // Used by the controls when there are no graphics to ask.
  float fieldOfView = 90.0f;
  if (gGraphics != nullptr)
  {
    // The zoom is settled first, so the mouse look below is scaled with the field of view read
    // after it.
    UpdateCamera(dt, *gGraphics);
    fieldOfView = gGraphics->mFov;
  }
  // While the GUI has the mouse, the view gets no movement from it.
  const bool mouseLook = gInput != nullptr && !gInput->mGuiModeOpen;
  const float mouseDX = mouseLook ? float(gInput->mMouseDeltaX) : 0.0f;
  const float mouseDY = mouseLook ? float(gInput->mMouseDeltaY) : 0.0f;
  mControls.Calc(dt, mouseDX, mouseDY, fieldOfView);
  mCamera = PlayerView::CameraMatrix(mPitch, mYaw, mPosition);
  UpdateAvatar(dt);
  // The eye follows the avatar's step because its offset is read from the avatar. The sounds, the
  // grapple line and the flashlight below all take their position from it.
  mEye = PlayerView::EyeMatrix(mCamera, mYaw, mAvatar.GetEyeOffset());
  if (gGraphics != nullptr)
  {
    gGraphics->mCamera = mEye;
    gGraphics->mView = Matrix::InvertRigid(mEye);
  }
  // Shots leave along this frame's view; the attack key's flag holds for one weapon step, and the
  // recoil turns the next frame's view.
  mWeapon.Update(mControls.mAttack, dt);
  mWeapon.UpdateRecoil(dt, mouseDX, mouseDY);
  mControls.mAttack = false;
  UpdateSounds();
  if (mControls.mNoclipPending)
    mControls.mNoclipHoldTime += dt;
  // SendState restarts the timer from 0, so one long frame sends a single report rather than
  // several to catch up.
  mStateTimer += dt;
  if (mStateTimer > kStateInterval)
    SendState();
  RunVitals(dt);
  if (mRespawnMenu != nullptr)
    mRespawnMenu->CountDown(dt);
  if (mHud != nullptr)
    mHud->Update(mVitals);
  if (mTerrainEdit != nullptr)
  {
    mBuilding->Update();
    mTerrainEdit->Update();
  }
  mGrapple.UpdateLine(mEye.mPos, &mEye);
  if (mCrosshair != nullptr)
    mCrosshair->Update(dt, *this);
  UpdateFlashlight();
}

void LocalPlayer::UpdateAvatar(float dt)
{
  // A removal can take the selected weapon out of the inventory without a swap, so the avatar
  // would go on showing it; this check puts it away on the next frame.
  if (mAvatar.mShownWeapon != nullptr && mInventory.SelectedWeaponType() == nullptr)
    mAvatar.PutWeaponAway();
  mAvatar.mRecoilKick = mWeapon.mRecoilKick;
  mAvatar.mAlive = mAlive;
  mAvatar.Calc(dt, mVelocity, BodyMatrix(), Movement().mAirTime < Avatar::kGroundedAirTime, mPitch);
}

void LocalPlayer::RenderAvatar(int pass)
{
  mAvatar.Render(pass, false, &mAvatar.mLowerBody);
  mAvatar.Render(pass, true, &mAvatar.mUpperBody);
}

void LocalPlayer::RenderHud()
{
  if (mHud != nullptr)
    mHud->Render();
  if (mCrosshair != nullptr && gGUIManager != nullptr && gGUIManager->mVisible)
    mCrosshair->RenderBar();
}

// The edit modes release their resources but live on, while the HUD, crosshair and respawn menu
// are destroyed; LoadResources brings both kinds back.
void LocalPlayer::ReleaseResources()
{
  if (mTerrainEdit != nullptr)
  {
    mBuilding->Release();
    mTerrainEdit->Release();
  }
  mHud.reset();
  mCrosshair.reset();
  mRespawnMenu.reset();
  mFlashlight.Disable();
  mSounds.Stop();
  mWeapon.mWeaponSound.Stop();
}

// True only when the scope was drawn, which takes a HUD, the aim held and a scoped first attack.
bool LocalPlayer::RenderScope()
{
  if (mHud == nullptr || !mControls.mAim || ScopedAttack() == nullptr)
    return false;
  mHud->RenderScope();
  return true;
}

// Only the weapon's first attack is looked at, and its type tag is checked before the downcast
// relies on it.
const ProjectileAttack* LocalPlayer::ScopedAttack() const
{
  const WeaponData* weapon = mInventory.SelectedWeaponType();
  if (weapon == nullptr || weapon->mAttacks.IsEmpty())
    return nullptr;
  const AttackMode& first = weapon->mAttacks[0];
  if (first.mAttackType != AttackMode::eProjectileAttack)
    return nullptr;
  const auto* attack = static_cast<const ProjectileAttack*>(&first);
  return attack->mHasScope ? attack : nullptr;
}

// A scope switches the view at once; otherwise aiming eases it narrower and back. A scope whose
// zoom is no field of view (0, negative, a half turn or more) eases like open sights.
void LocalPlayer::UpdateCamera(float dt, Graphics& graphics)
{
  float fieldOfView = PlayerView::EaseFieldOfView(graphics.mFov, graphics.mFovSetting, mControls.mAim, dt);
  const ProjectileAttack* scope = ScopedAttack();
  if (scope != nullptr && scope->mScopeZoom > 0.0f && scope->mScopeZoom < 180.0f)
    fieldOfView = mControls.mAim ? scope->mScopeZoom : graphics.mFovSetting;
  // With an empty client area the field of view stays as it was.
  if (graphics.mClientWidth > 0 && graphics.mClientHeight > 0)
    graphics.SetFieldOfView(fieldOfView);
}

// Carries the server's last values forward between its messages; the next ApplyVitals overwrites
// the result. A value of 1 at a rate of -2 reaches 0 after half a second and stays there.
void LocalPlayer::RunVitals(float dt)
{
  mVitals.mHealth = ClampVital(mVitals.mHealth + mVitals.mHealthRate * dt);
  mVitals.mFood = ClampVital(mVitals.mFood + mVitals.mFoodRate * dt);
  mVitals.mEndurance = ClampVital(mVitals.mEndurance + mVitals.mEnduranceRate * dt);
  mVitals.mBreath = ClampVital(mVitals.mBreath + mVitals.mBreathRate * dt);
}

void LocalPlayer::UpdateFlashlight()
{
  mFlashlight.mPosition = mEye.mPos + Fpt3(0.0f, 0.0f, 5.0f);
  mFlashlight.mDirection = mCamera.mForward;
  mFlashlight.mDistance = 150.0f;
  mFlashlight.mAttinuation = 0.001f;
  mFlashlight.mAttenuationMin = 0.042553190f;
  mFlashlight.mLightType = Light::eSpotLight;
  if (mFlashlight.IsEnabled())
    mFlashlight.Update();
}

// Moves the player and its physics body together, leaving the velocity alone. The body's origin
// lies kBodyAboveFeet above the feet, hence the offset.
void LocalPlayer::SetPosition(Fpt3 feet)
{
  mPosition = feet;
  if (mPhysics == nullptr)
    return;
  btRigidBody& body = mPhysics->PlayerBody();
  btTransform transform = body.getWorldTransform();
  transform.setOrigin(btVector3(feet.mX, feet.mY, feet.mZ + kBodyAboveFeet));
  body.setWorldTransform(transform);
  // Bullet does not simulate a sleeping body, so it is woken to react to its new place.
  body.activate(true);
}

// Both checks come before the first write, so a refused correction leaves the player exactly as it
// was.
bool LocalPlayer::ApplyCorrection(const UserMessages::Motion& motion)
{
  if (!Finite(motion.mPosition) || !Finite(motion.mVelocity) || !std::isfinite(motion.mYaw) ||
      !std::isfinite(motion.mPitch))
  {
    LOG_WARNING("Dropped a position correction with a value that is not a number");
    return false;
  }
  const VoxelOctree* voxels = mMovement.mVoxels;
  if (!VoxelOctree::Reaches(motion.mPosition, voxels != nullptr ? voxels->mHalfExtent : VoxelOctree::kHalfExtent))
  {
    LOG_WARNING("Dropped a position correction outside the world: " + std::to_string(motion.mPosition.mX) + " " +
                std::to_string(motion.mPosition.mY) + " " + std::to_string(motion.mPosition.mZ));
    return false;
  }
  // Must be measured before SetPosition overwrites mPosition. The squared length is compared, so
  // kFarCorrection is a squared distance: a jump of (3, 4, 0) counts as 25.
  const Fpt3 jump = motion.mPosition - mPosition;
  MovementState& movement = Movement();
  // A far jump holds the player in place for a while; the maximum keeps a longer hold that is
  // already running.
  if (jump.Dot(jump) > kFarCorrection)
    movement.mHoldTime = std::max(movement.mHoldTime, kCorrectionHold);
  SetPosition(motion.mPosition);
  mLastGoodPosition = motion.mPosition;
  mVelocity = motion.mVelocity;
  // The velocity is kept by the player, the movement state and the physics body, and all three are
  // set so that they agree.
  movement.mVelocity = mVelocity;
  if (mPhysics != nullptr)
    mPhysics->PlayerBody().setLinearVelocity(btVector3(mVelocity.mX, mVelocity.mY, mVelocity.mZ));
  mYaw = PlayerView::WrapYaw(motion.mYaw);
  mPitch = PlayerView::ClampPitch(motion.mPitch);
  return true;
}

void LocalPlayer::ApplyVitals(const UserMessages::Vitals& vitals)
{
  const float values[] = {vitals.mHealth, vitals.mHealthRate, vitals.mFood,   vitals.mFoodRate,
                          vitals.mEndurance, vitals.mEnduranceRate, vitals.mBreath, vitals.mBreathRate};
  // One bad value drops the whole message, so values and rates from different messages never mix.
  // The clamps below could not do this job, as std::clamp passes NaN through.
  if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }))
  {
    LOG_WARNING("Dropped vitals with a value that is not a number");
    return;
  }
  mVitals = vitals;
  mVitals.mHealth = ClampVital(vitals.mHealth);
  mVitals.mFood = ClampVital(vitals.mFood);
  mVitals.mEndurance = ClampVital(vitals.mEndurance);
  mVitals.mBreath = ClampVital(vitals.mBreath);
}

void LocalPlayer::ApplyExperience(float experience, int32_t level)
{
  if (!std::isfinite(experience))
  {
    LOG_WARNING("Dropped experience that is not a number");
    return;
  }
  mExperience = experience;
  mLevel = level;
}

// The early return keeps mInputBlock balanced: it rises by one at death and falls by one at
// revival, so a repeated message cannot count twice. True tells the caller that the state changed.
bool LocalPlayer::SetAlive(bool alive)
{
  if (alive == mAlive)
    return false;
  mAlive = alive;
  mControls.mInputBlock += alive ? -1 : 1;
  return true;
}

void LocalPlayer::LeaveEditModes()
{
  if (mTerrainEdit == nullptr)
    return;
  mTerrainEdit->Disable();
  mBuilding->Disable();
}

void LocalPlayer::OnDied()
{
  mGrapple.SendDetach();
  if (mDisableTerrainEdit.IsSet() == 0)
    mDisableTerrainEdit();
  if (gGlass != nullptr)
    gGlass->Close();
  if (gWiringEditMode != nullptr)
    gWiringEditMode->Disable();
  // The respawn menu is asked for last, after the glass has been closed.
  if (mShowRespawnMenu.IsSet() == 0)
    mShowRespawnMenu();
}

void LocalPlayer::OnRespawned()
{
  if (gGlass == nullptr)
    return;
  // Gives back one lock, without going below 0 when none is held.
  if (gGlass->mLockCount > 0)
    --gGlass->mLockCount;
  if (mRespawnMenu != nullptr)
    mRespawnMenu->OnRespawned();
  gGlass->Close();
}

void LocalPlayer::Send(PacketData message)
{
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
}

void LocalPlayer::SendState()
{
  mStateTimer = 0.0f;
  // No value that is not finite goes to the server. The player returns to mLastGoodPosition at
  // rest, the report is skipped for this interval, and each angle is replaced only if it is itself
  // broken.
  if (!Finite(mPosition) || !Finite(mVelocity) || !std::isfinite(mYaw) || !std::isfinite(mPitch) ||
      !std::isfinite(mEnergyUse) || !std::isfinite(mVelocityJump))
  {
    LOG_WARNING("The player's movement went out of bounds; back to its last good position");
    mVelocity = Fpt3();
    Movement().mVelocity = Fpt3();
    if (mPhysics != nullptr)
      mPhysics->PlayerBody().setLinearVelocity(btVector3(0, 0, 0));
    SetPosition(mLastGoodPosition);
    mEnergyUse = mVelocityJump = 0.0f;
    mYaw = std::isfinite(mYaw) ? mYaw : kStartYaw;
    mPitch = std::isfinite(mPitch) ? mPitch : 0.0f;
    return;
  }
  // Reached only with finite values, so each report renews the place the branch above falls back
  // to.
  mLastGoodPosition = mPosition;
  PositionPacket packet;
  packet.mPosition = mPosition;
  packet.mVelocity = mVelocity;
  packet.mYaw = mYaw;
  packet.mPitch = mPitch;
  // Flag 1 is ground contact and flag 2 an impact, so a hard landing with contact sends 3.
  packet.mFlags = Movement().mGroundContact ? 1 : 0;
  packet.mExertion = mEnergyUse;
  packet.mHasImpact = mVelocityJump > kVelocityJumpFlag;
  if (packet.mHasImpact)
  {
    packet.mFlags |= 2;
    packet.mImpactSpeed = mVelocityJump;
  }
  // Cleared even when it was too small to report, so the next interval starts from nothing.
  mVelocityJump = 0.0f;
  Send(Encode(packet));
}

void LocalPlayer::SendNoclip()
{
  Send(Encode(ePlayerInfo, eNoclip, FlagPacket{mControls.mFlying}));
}

void LocalPlayer::SendJump()
{
  Send(StartClientMessage(eJump, eJumpAction));
  if (mJumpSound != nullptr && gSound != nullptr)
    gSound->PlayOneShotSound2D(mJumpSound);
}

// Requests are kept without a check for duplicates, up to a cap that bounds how much the server
// can make the client store.
void LocalPlayer::AddWindowEvent(int32_t event)
{
  if (mWindowEvents.size() >= kMaxWindowEvents)
  {
    LOG_WARNING("The server asked for more than " + std::to_string(kMaxWindowEvents) +
                " window events; ignored event " + std::to_string(event));
    return;
  }
  mWindowEvents.push_back(event);
  // The tab may already be showing when the request arrives, so it is answered at once instead of
  // waiting for the tab to be opened again.
  if (event == eCraftingTabOpen && mCraftingTabShown.IsSet() == 0 && mCraftingTabShown())
    ReportWindowEvent(event);
}

// Removes one entry and fills its gap with the last, so the order is not kept; an event requested
// twice stays requested once.
void LocalPlayer::RemoveWindowEvent(int32_t event)
{
  auto found = std::find(mWindowEvents.begin(), mWindowEvents.end(), event);
  if (found == mWindowEvents.end())
    return;
  *found = mWindowEvents.back();
  mWindowEvents.pop_back();
}

// Sends one message for each matching entry, so an event requested twice is reported twice. The
// requests stay in the list until RemoveWindowEvent takes them out.
void LocalPlayer::ReportWindowEvent(int32_t event)
{
  for (int32_t requested : mWindowEvents)
    if (requested == event)
      Send(Encode(eClientCallback, eEventFired, IntPacket{event}));
}

void LocalPlayer::ToggleFlashlight()
{
  if (mFlashlight.IsEnabled())
  {
    PlaySound2D("Flashlight Off2D");
    mFlashlight.Disable();
  }
  else
  {
    PlaySound2D("Flashlight On2D");
    // Places the light before it is enabled, so it does not come on at an old position;
    // UpdateFlashlight skips the light's own Update while it is off.
    UpdateFlashlight();
    mFlashlight.Enable();
  }
  Send(Encode(ePlayerInfo, eFlashlight, FlagPacket{mFlashlight.IsEnabled()}));
}

void LocalPlayer::ToggleBeacon()
{
  mControls.mBeaconOn = !mControls.mBeaconOn;
  if (gConsole != nullptr)
    gConsole->AddLongItem(mControls.mBeaconOn ? "Radar beacon activated" : "Radar beacon deactivated",
                          gConsole->DefaultDisplayTime(), false);
  Send(Encode(ePlayerInfo, eRadarBeacon, FlagPacket{mControls.mBeaconOn}));
}

void LocalPlayer::ToggleGui()
{
  if (gGUIManager != nullptr)
    gGUIManager->mVisible = !gGUIManager->mVisible;
}

void LocalPlayer::ScanObject()
{
  const ScanTarget target = PlayerScan::Scan(mEye.mPos, mEye.mForward);
  if (!target.mName.empty() && mCrosshair != nullptr)
    mCrosshair->ShowTargetName(target.mName);
}

void LocalPlayer::PowerScanObject()
{
  // The key works as a toggle: with help showing, the press only closes the glass and scans
  // nothing.
  if (mHelpShown.IsSet() == 0 && mHelpShown())
  {
    if (gGlass != nullptr)
      gGlass->Close();
    return;
  }
  const ScanTarget target = PlayerScan::Scan(mEye.mPos, mEye.mForward);
  if (target.mKind != ScanTarget::eNothing && mShowHelp.IsSet() == 0)
    mShowHelp(target);
}

float LocalPlayer::GetEncumbrance() const
{
  return mInventory.GetEncumbrance();
}

// Swaps only when a weapon was chosen. A lone weapon of the type that is already selected wraps to
// itself and is still swapped.
void LocalPlayer::CycleWeaponOfType(int32_t weaponType)
{
  if (mInventory.CycleWeapon(weaponType))
    mWeapon.SwapWeapon();
}

// The id is not checked: with 0 or an id that is not carried, SelectedWeapon gives null, and the
// swap still runs.
void LocalPlayer::SelectWeapon(uint32_t invID)
{
  mInventory.mSelectedWeapon = invID;
  mWeapon.SwapWeapon();
}

bool LocalPlayer::IsInsideGround() const
{
  return mMovement.IsInsideGround();
}

// Tests mCamera, which lacks the avatar's eye offset, and is false without terrain.
bool LocalPlayer::IsCameraUnderWater() const
{
  const VoxelOctree* voxels = mMovement.mVoxels;
  return voxels != nullptr && PlayerView::IsUnderWater(*voxels, mCamera.mPos);
}

Matrix LocalPlayer::BodyMatrix() const
{
  return PlayerView::BodyMatrix(mYaw, mPosition);
}
