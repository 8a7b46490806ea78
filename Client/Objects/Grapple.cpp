/*
 * Pulls the player towards an attached hook and draws the rope between them. Key handlers only
 * raise request flags, Update turns these into a change of the caller's velocity through Winch,
 * and a callback given to the physics world lowers them again. UpdateLine rebuilds the rope's quad
 * and Render draws it. A hook and a worn winch are both needed for any pull.
 */
#include "Client/Objects/Grapple.h"

#include "Client/Input/InputManager.h"
#include "Client/Objects/Projectile.h"
#include "Client/Player/Inventory.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/RibbonQuad.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/World/PhysicsWorld.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>

namespace
{
using Subscriber = InputAction::Subscriber;

constexpr const char* kRetract = "Grapple Retract";
constexpr const char* kWinchUp = "Grapple Up";
constexpr const char* kWinchDown = "Grapple Down";
constexpr const char* kDetach = "Grapple Detatch";
// The rope texture's slot.
constexpr uint32_t kTextureSlot = 0;

// Calls visit(action name, subscriber) for the four key actions.
template <class Visit>
void ForEachKey(Grapple* grapple, Visit&& visit)
{
  visit(kRetract, Subscriber::Bind<&Grapple::OnRetract>(grapple));
  visit(kWinchUp, Subscriber::Bind<&Grapple::OnWinchUp>(grapple));
  visit(kWinchDown, Subscriber::Bind<&Grapple::OnWinchDown>(grapple));
  visit(kDetach, Subscriber::Bind<&Grapple::OnDetach>(grapple));
}
} // namespace

Grapple::~Grapple()
{
  // mInput is set only by BindKeys, so a grapple without bound keys has nothing to unsubscribe.
  // Otherwise the input manager must still exist here.
  if (mInput == nullptr)
    return;
  ForEachKey(this, [&](const char* name, Subscriber key) { mInput->GetAction(name).Unsubscribe(key); });
}

const ArmorData* Grapple::WornWinch(const Inventory& inventory)
{
  if (gArmors == nullptr)
    return nullptr;
  for (const ArmorObject& armor : inventory.mArmorPieces)
  {
    const ArmorData* type = gArmors->GetArmor(armor.mTypeID.mID);
    if (armor.mEquipped && type != nullptr && type->mSlot == ArmorData::eWinch)
      return type;
  }
  return nullptr;
}

void Grapple::LoadTexture()
{
  mTexture = gTextureManager != nullptr ? gTextureManager->GetTexture(kTexture, true) : nullptr;
}

void Grapple::BindKeys(InputManager& input)
{
  mInput = &input;
  ForEachKey(this, [&](const char* name, Subscriber key) { input.GetAction(name).Subscribe(key); });
}

void Grapple::Drop()
{
  mHook = nullptr;
  ClearRequests();
}

void Grapple::ClearRequests()
{
  mRetract = false;
  mWinchUp = false;
  mWinchDown = false;
  mTaut = false;
}

void Grapple::ClearKeys()
{
  // Unlike ClearRequests, this keeps mTaut, so a line held at a set length stays tight after the
  // keys are cleared.
  mRetract = false;
  mWinchUp = false;
  mWinchDown = false;
}

void Grapple::ClearKeysAfterSteps(PhysicsWorld& world)
{
  world.mClearGrappleKeys = Callback<void()>::Bind<&Grapple::ClearKeys>(this);
}

void Grapple::Update(const Inventory& inventory, Fpt3 feet, Fpt3& velocity, float dt)
{
  mPosition = feet;
  mLineRate = 0.0f;
  mPulling = false;
  const ArmorData* winch = WornWinch(inventory);
  if (winch == nullptr || mHook == nullptr)
  {
    // Taking off the winch forgets the hook for good; putting it on again does not bring the line
    // back.
    if (winch == nullptr)
      mHook = nullptr;
    ClearRequests();
    return;
  }
  const Fpt3 hand = feet + Fpt3(0, 0, kHandHeight);
  const Fpt3 toHook = mHook->Position() - hand;
  const float g = toHook.Length();
  // Beyond the winch's reach the line is lost without telling the server.
  if (g > winch->mWinchMaxLength)
  {
    Drop();
    return;
  }
  // While the hook is not attached, key requests are discarded instead of being saved up.
  if (!mHook->mAttached)
  {
    ClearRequests();
    return;
  }
  // The first winch key fixes the line at its present length, and later presses adjust it from
  // there.
  if (!mTaut && (mWinchUp || mWinchDown))
  {
    mLength = g;
    mTaut = true;
  }
  if (mRetract)
  {
    // Retracting wins over a held length: with mTaut off, Winch takes its reel-in branch.
    mTaut = false;
    mPulling = true;
  }
  if (mWinchUp)
    mLength -= kWinchUpSpeed * dt;
  // Paying out sets the length from the current distance, overriding any shortening just above, so
  // the line is slack by kSlack.
  if (mWinchDown)
    mLength = g + kSlack;
  mLength = std::max(mLength, kShortestLength);
  // The pull divides by both.
  if (!(dt > 0.0f) || !(winch->mWinchMaxSpeed > 0.0f))
    return;
  // The lower bound on g avoids a division by zero when the hand is exactly at the hook.
  Winch(*winch, toHook * (1.0f / std::max(g, 1.0e-8f)), g, velocity, dt);
  // Compares the distance now with the distance after one step at the new velocity, so closing in
  // is positive: from 10 to 9.9 units in 0.02 s is 5 units per second.
  mLineRate = (g - (mHook->Position() - (hand + velocity * dt)).Length()) / dt;
}

void Grapple::Winch(const ArmorData& winch, Fpt3 toward, float g, Fpt3& velocity, float dt)
{
  const float approach = velocity.Dot(toward);
  float brake = winch.mWinchBrakeTorque;
  // The available pull fades as the player nears the winch's top speed. With torque 40 and top
  // speed 20, an approach of 5 leaves 30, and 20 or more leaves 0. Moving away keeps the full
  // value.
  if (approach > 0.0f)
    brake = std::max((1.0f - approach / winch.mWinchMaxSpeed) * brake, 0.0f);
  if (mTaut)
  {
    float excess = g - mLength;
    if (!(excess > 0.0f))
      return;
    // A line stretched too far slips: its length grows until only kMostExcess remains, which
    // bounds the speed asked for below.
    if (excess > kMostExcess)
    {
      mLength = g - kMostExcess;
      excess = kMostExcess;
    }
    if (approach < kPullGain * excess)
    {
      // Dividing by dt gives the acceleration that would reach the wanted speed in one step, and
      // brake caps it.
      float pull = std::min((kPullGain * excess - approach) / dt, brake);
      velocity = velocity + toward * (pull * dt);
      mPulling = true;
    }
    return;
  }
  if (!mRetract)
    return;
  // The wanted speed falls in a straight line from the winch's maximum at kReelInDistance to 0 at
  // one unit from the hook.
  const float wanted = std::max((g - 1.0f) / (kReelInDistance - 1.0f) * winch.mWinchMaxSpeed, 0.0f);
  const float pull =
    g >= kReelInDistance || approach >= wanted ? brake : std::min((wanted - approach) / dt, brake);
  velocity = velocity + toward * (pull * dt);
  if (g < kReelInDistance)
    velocity.ApplyFriction(kReelFriction, dt, kReelFrictionSpeed);
}

std::array<SpriteVertex, 4> Grapple::RopeQuad(Fpt3 start, Fpt3 hook, Fpt3 eye)
{
  return RibbonQuad(start, hook, eye, kRopeHalfWidth, kRopePerRepeat);
}

void Grapple::UpdateLine(Fpt3 position, const Matrix* camera)
{
  if (mHook == nullptr)
    return;
  // With a camera the rope starts below the view, shifted by kRopeDrop along the camera's mUp and
  // again along z. Without one it starts at hand height.
  const Fpt3 start = camera != nullptr ? position - camera->mUp * kRopeDrop - Fpt3(0, 0, kRopeDrop)
                                       : position + Fpt3(0, 0, kHandHeight);
  mRope = RopeQuad(start, mHook->Position(), gGraphics != nullptr ? gGraphics->mCamera.mPos : Fpt3());
  if (gVertexBufferPool == nullptr)
    return;
  if (!mBatch)
    mBatch = std::make_unique<SpriteBatch>(*gVertexBufferPool);
  // Clearing first keeps the batch at one quad, the one Render draws as number 0.
  mBatch->Clear();
  mBatch->AppendQuadVertices(mRope);
}

void Grapple::Render()
{
  // IsSet returns 0 when the callback can be called, so a nonzero result means there is no shader
  // to bind.
  if (mHook == nullptr || !mBatch || mBatch->QuadCount() == 0 || gGraphics == nullptr ||
      gGraphics->mBindParticleShader.IsSet() != 0)
    return;
  gGraphics->SetRasterState(kRasterCullNone);
  gDevice->SetTexture(ePixelStage, kTextureSlot, mTexture != nullptr ? mTexture->GetView() : nullptr);
  if (gGraphics->mBindParticleShader(mPosition, Graphics::kLitParticles) == 0)
    mBatch->DrawQuad(0);
  // Restored even when the shader did not bind, so later draws get back-face culling again.
  gGraphics->SetRasterState(kRasterCullBack);
}

void Grapple::SendDetach()
{
  // The line is let go locally at once, without waiting for an answer. Update clears the remaining
  // requests on its next run.
  mHook = nullptr;
  if (mSend.IsSet() == 0)
    mSend(StartClientMessage(eInteract, eGrappleDetach));
}

bool Grapple::Held(int state) const
{
  return state == eInputHeld && mInput != nullptr && !mInput->mGuiModeOpen;
}

bool Grapple::OnRetract(InputAction&, int state)
{
  // Releasing the key does not lower the flag; ClearKeys or ClearRequests does.
  if (Held(state))
    mRetract = true;
  return true;
}

bool Grapple::OnWinchUp(InputAction&, int state)
{
  if (Held(state))
    mWinchUp = true;
  return true;
}

bool Grapple::OnWinchDown(InputAction&, int state)
{
  if (Held(state))
    mWinchDown = true;
  return true;
}

bool Grapple::OnDetach(InputAction&, int state)
{
  if (Held(state))
    SendDetach();
  return true;
}
