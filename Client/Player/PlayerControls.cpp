/*
 * Turns input events and mouse movement into what the player wants to do: movement axes, sprint,
 * jump, attack, aim, flight and the view. Calc clears the axes and sprint each frame and OnMove
 * sets them again from the held keys, so they last from one Calc to the next; jump, attack and aim
 * are not cleared there. mInputBlock is a count, raised by one during a pending noclip change, and
 * above zero it holds back jump, attack, aim and the flashlight.
 */
#include "Client/Player/PlayerControls.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/GroundArrival.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerView.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"

#include <array>
#include <string>

namespace
{
using Subscriber = InputAction::Subscriber;

bool InGame()
{
  return gGameState == eInGame;
}

// Held movement keys: the input they set, by action name.
struct HeldInput
{
  const char* mName;
  float PlayerControls::*mInput;
  float mValue;
  bool mSprint;
};
// Forward is negative. Values are set, not added, so of two opposite keys the one handled last in
// the frame wins.
constexpr std::array<HeldInput, 8> kHeldInputs = {{
  {"sprint forward", &PlayerControls::mForward, -1.0f, true},
  {"sprint", nullptr, 0.0f, true},
  {"move forward", &PlayerControls::mForward, -1.0f, false},
  {"move backward", &PlayerControls::mForward, 1.0f, false},
  {"move right", &PlayerControls::mSide, 1.0f, false},
  {"move left", &PlayerControls::mSide, -1.0f, false},
  {"move up", &PlayerControls::mVertical, 1.0f, false},
  {"move down", &PlayerControls::mVertical, -1.0f, false},
}};

constexpr std::array<const char*, 5> kToggles = {"toggle gui", "toggle flashlight", "beacon", "scan object",
                                                 "power scan object"};

void ShowLine(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddLongItem(text, gConsole->DefaultDisplayTime(), false);
}

// Subscribing and unsubscribing both go through this one list, so an action added here is also
// released in the destructor.
template <class Visit>
void ForEachAction(PlayerControls* controls, Visit&& visit)
{
  for (const HeldInput& held : kHeldInputs)
    visit(held.mName, Subscriber::Bind<&PlayerControls::OnMove>(controls));
  visit("jump", Subscriber::Bind<&PlayerControls::OnJump>(controls));
  visit("flight mode", Subscriber::Bind<&PlayerControls::OnFlightMode>(controls));
  visit("attack", Subscriber::Bind<&PlayerControls::OnAttack>(controls));
  visit("aim sights", Subscriber::Bind<&PlayerControls::OnAim>(controls));
  for (const char* toggle : kToggles)
    visit(toggle, Subscriber::Bind<&PlayerControls::OnToggle>(controls));
}
} // namespace

PlayerControls::PlayerControls(LocalPlayer& player)
    : mPlayer(player)
{
}

PlayerControls::~PlayerControls()
{
  if (mInput == nullptr)
    return;
  ForEachAction(this, [&](const char* name, Subscriber subscriber) { mInput->GetAction(name).Unsubscribe(subscriber); });
}

void PlayerControls::BindActions(InputManager& input, const SettingsFile& settings)
{
  mInput = &input;
  ForEachAction(this, [&](const char* name, Subscriber subscriber) { input.GetAction(name).Subscribe(subscriber); });
  mFlipVertical = settings.GetBool("Flip Vertical Mouselook");
}

void PlayerControls::Calc(float dt, float mouseDX, float mouseDY, float fieldOfView)
{
  mSide = mForward = mVertical = 0.0f;
  mSprint = false;
  MovementState& movement = mPlayer.Movement();
  if (mFreezeCounting && movement.mHoldTime > 0.0f)
    CountHoldDown(dt, movement);
  AgeGroundNormals(dt);
  PlayerView::MouseLook(mPlayer.mPitch, mPlayer.mYaw, mouseDX, mouseDY, mPlayer.mMouseSensitivity, fieldOfView,
                        mFlipVertical);
  mYawMatrix = PlayerView::YawMatrix(mPlayer.mYaw);
}

// Runs a movement hold down, but not while the ground under the player is missing. With a hold of
// 1.5 s and ground that arrives after 2 s, the first 2 s add to mGroundWaited only, and the player
// is let go after about 3.5 s.
void PlayerControls::CountHoldDown(float dt, MovementState& movement)
{
  if (mGroundWaited < kGroundWait &&
      !GroundArrival::HasArrived(mPlayer.mPhysics, mPlayer.mMovement.mVoxels, mPlayer.mPosition))
  {
    mGroundWaited += dt;
    if (mGroundWaited >= kGroundWait)
      LOG_WARNING("The ground under the player did not arrive within " + std::to_string(int(kGroundWait)) +
                  " s; the player is let go");
    return;
  }
  movement.mHoldTime -= dt;
  // Reset only when the hold ends, so that the next hold gets its full wait.
  if (movement.mHoldTime <= 0.0f)
    mGroundWaited = 0.0f;
}

void PlayerControls::AgeGroundNormals(float dt)
{
  // mW is the age of a normal in seconds. The first one too old is cut off with all behind it,
  // which relies on the list running from youngest to oldest.
  auto& normals = mPlayer.Movement().mContactNormals;
  for (size_t i = 0; i < normals.size(); ++i)
  {
    normals[i].mW += dt;
    if (normals[i].mW > kGroundNormalAge)
    {
      normals.resize(i);
      return;
    }
  }
}

bool PlayerControls::OnMove(InputAction& action, int state)
{
  if (state != eInputHeld || !InGame())
    return true;
  for (const HeldInput& held : kHeldInputs)
  {
    if (action.Name() != held.mName)
      continue;
    if (held.mInput != nullptr)
      this->*held.mInput = held.mValue;
    // Kept once set, so a plain movement key handled after a sprint key does not clear it.
    mSprint = mSprint || held.mSprint;
  }
  return true;
}

bool PlayerControls::OnJump(InputAction&, int state)
{
  if (!InGame())
    return true;
  // The block stops only the press; a release still withdraws a wanted jump while input is
  // blocked.
  if (state == eInputPress && mInputBlock <= 0)
    mJump = eJumpWanted;
  else if (state == eInputRelease)
    mJump = eNoJump;
  return true;
}

bool PlayerControls::OnFlightMode(InputAction&, int state)
{
  if (!InGame())
    return true;
  const GameRules& rules = GameRules::Instance();
  if (state == eInputPress)
  {
    if (!rules.mUsersNoclip)
      return true;
    if (mFlying && mPlayer.IsInsideGround())
    {
      ShowLine("Can't leave noclip mode while inside ground.");
      return true;
    }
    if (rules.mUsersNoclipRestricted)
    {
      // A second press must not raise mInputBlock again, since EndNoclipChange lowers it by one
      // only.
      if (!mNoclipPending)
      {
        ShowLine("Changing noclip mode...");
        mNoclipPending = true;
        ++mInputBlock;
      }
      return true;
    }
    // Without the restriction the press switches at once; with it, the key must be held longer
    // than kNoclipHold, and letting go earlier cancels the change.
    mFlying = !mFlying;
    mPlayer.SendNoclip();
  }
  else if (state == eInputHeld && mNoclipPending && mNoclipHoldTime > kNoclipHold)
    EndNoclipChange(true);
  else if (state == eInputRelease)
  {
    mNoclipHoldTime = 0.0f;
    if (mNoclipPending)
      EndNoclipChange(false);
  }
  return true;
}

// Call it only while a change is pending: it takes back the one block that the press added.
void PlayerControls::EndNoclipChange(bool done)
{
  mNoclipPending = false;
  --mInputBlock;
  if (!done)
    return;
  mFlying = !mFlying;
  mPlayer.SendNoclip();
}

// The press counts as well as the held frames: a click that goes down and up between two frames
// never reaches a held frame, and must still attack once.
bool PlayerControls::OnAttack(InputAction&, int state)
{
  if ((state != eInputPress && state != eInputHeld) || !InGame() || mInputBlock >= 1)
    return true;
  if (mFlying && GameRules::Instance().mUsersNoclipRestricted)
    return true;
  mAttack = true;
  return true;
}

bool PlayerControls::OnAim(InputAction&, int state)
{
  if (!InGame())
    return true;
  // Any event under a block ends the aim, and a key still held afterwards does not bring it back
  // without a new press.
  if (mInputBlock >= 1)
    mAim = false;
  else if (state == eInputPress)
    mAim = true;
  else if (state == eInputRelease)
    mAim = false;
  return true;
}

bool PlayerControls::OnToggle(InputAction& action, int state)
{
  if (state != eInputPress)
    return true;
  // The beacon is the one toggle passed on without asking for a running game.
  if (action.Name() == "beacon")
    mPlayer.ToggleBeacon();
  else if (action.Name() == "toggle gui" && InGame())
    mPlayer.ToggleGui();
  else if (action.Name() == "toggle flashlight" && InGame() && mInputBlock <= 0)
    mPlayer.ToggleFlashlight();
  else if (action.Name() == "scan object" && InGame())
    mPlayer.ScanObject();
  else if (action.Name() == "power scan object" && InGame())
    mPlayer.PowerScanObject();
  return true;
}
