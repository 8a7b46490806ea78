#include "Client/Player/LocalPlayer.h"

#include "Client/Render/Graphics.h"
#include "Client/World/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

LocalPlayer* gLocalPlayer = nullptr;

void LocalPlayer::Initialize(InputManager& input)
{
  mHotkeys = std::make_unique<HotkeyManager>(input, mInventory);
}

void LocalPlayer::Calc(float dt)
{
  mVitals.mHealth += mVitals.mHealthRate * dt;
  mVitals.mFood += mVitals.mFoodRate * dt;
  mVitals.mEndurance += mVitals.mEnduranceRate * dt;
  mVitals.mBreath += mVitals.mBreathRate * dt;
  if (mController.mReady)
    mController.mTimer = std::max(0.0f, mController.mTimer - dt);
  if (gGraphics != nullptr)
    mGrapple.UpdateLine(gGraphics->mCamera.mPos, &gGraphics->mCamera);
}

void LocalPlayer::SetPosition(Fpt3 position)
{
  mPosition = position;
  if (gPhysicsWorld == nullptr)
    return;
  btRigidBody& body = gPhysicsWorld->PlayerBody();
  btTransform transform = body.getWorldTransform();
  transform.setOrigin(btVector3(position.mX, position.mY, position.mZ));
  body.setWorldTransform(transform);
  body.activate(true);
}

void LocalPlayer::ApplyCorrection(const UserMessages::Motion& motion)
{
  Fpt3 jump = motion.mPosition - mPosition;
  if (jump.Dot(jump) > kFarCorrection)
    mController.mTimer = std::max(mController.mTimer, kCorrectionHold);
  SetPosition(motion.mPosition);
  mVelocity = motion.mVelocity;
  if (gPhysicsWorld != nullptr)
    gPhysicsWorld->PlayerBody().setLinearVelocity(btVector3(mVelocity.mX, mVelocity.mY, mVelocity.mZ));
  mYaw = motion.mYaw;
  mPitch = motion.mPitch;
}

void LocalPlayer::SetAlive(bool alive)
{
  mAlive = alive;
  mController.mCounter += alive ? -1 : 1;
}

Matrix LocalPlayer::BodyMatrix() const
{
  Matrix body(RotateZ{mYaw});
  body.mPos = mPosition;
  return body;
}
