/*
 * Turns mouse movement into pitch and yaw, and those angles into matrices whose rows are axes,
 * with z up. The camera and the eye both build on the yaw rotation, so the body, the view and the
 * eye offset turn together. The functions work from their arguments alone, apart from the water
 * test, which also reads the voxel tree.
 */
#include "Client/Player/PlayerView.h"

#include "Client/World/VoxelOctree.h"

#include <algorithm>
#include <cmath>

namespace PlayerView
{
void MouseLook(float& pitch, float& yaw, float dx, float dy, float sensitivity, float fieldOfView, bool flipVertical)
{
  if (flipVertical)
    dy = -dy;
  const float k = kMouseScale * sensitivity * fieldOfView;
  pitch = ClampPitch(pitch + dy * k);
  // By remainder, so that a turn of several rounds in one frame also comes back within -pi..pi.
  yaw = WrapYaw(yaw + dx * k);
}

float WrapYaw(float yaw)
{
  return std::remainder(yaw, kTwoPi);
}

float ClampPitch(float pitch)
{
  return std::clamp(pitch, -kPitchLimit, kPitchLimit);
}

Matrix YawMatrix(float yaw)
{
  const float c = std::cos(yaw), s = std::sin(yaw);
  Matrix y;
  y.mRight = Fpt3(c, s, 0);
  y.mUp = Fpt3(-s, c, 0);
  y.mForward = Fpt3(0, 0, 1);
  return y;
}

Matrix BodyMatrix(float yaw, Fpt3 feet)
{
  Matrix body = YawMatrix(yaw);
  body.mPos = feet;
  return body;
}

Matrix CameraMatrix(float pitch, float yaw, Fpt3 feet)
{
  // The quarter turn makes pitch 0 look level: up is then (0, 0, 1) and forward (0, -1, 0) before
  // the yaw is applied.
  const float a = pitch + kPitchLimit;
  const float c = std::cos(a), s = std::sin(a);
  Matrix p;
  p.mRight = Fpt3(1, 0, 0);
  p.mUp = Fpt3(0, c, s);
  p.mForward = Fpt3(0, -s, c);
  Matrix camera = p * YawMatrix(yaw);
  camera.mPos = feet;
  return camera;
}

Matrix EyeMatrix(const Matrix& camera, float yaw, Fpt3 eyeOffset)
{
  const Matrix y = YawMatrix(yaw);
  Matrix eye = camera;
  eye.mPos = camera.mPos + y.mRight * eyeOffset.mX + y.mUp * eyeOffset.mY + y.mForward * eyeOffset.mZ;
  return eye;
}

float EaseFieldOfView(float current, float defaultFov, bool aiming, float dt)
{
  // Heading for 40, past the stop at 45, makes the ease arrive instead of creeping; from 90 with
  // dt 0.01 the next value is 87.5.
  if (aiming)
    return std::max(current + (40.0f - current) * 5.0f * dt, kAimFieldOfView);
  return std::min(current + (defaultFov - current + 5.0f) * 5.0f * dt, defaultFov);
}

bool IsUnderWater(const VoxelOctree& voxels, Fpt3 feet)
{
  if (!voxels.Reaches(feet))
    return false;
  const int32_t x = int32_t(feet.mX), y = int32_t(feet.mY);
  const int32_t eye = int32_t(feet.mZ) + int32_t(kWaterEyeHeight);
  const int32_t bottom = eye & ~1;
  const uint32_t level = voxels.GetMaterialAtPosition(Ipt3(x, y, bottom));
  if (level == 0 || level > kFullWater)
    return false;
  // A level is half a unit of a cell 2 units high: bottom 16 at level 4 gives 18, and level 2
  // above it gives 19.
  float surface = float(bottom) + float(level) * 0.5f;
  if (level == kFullWater)
  {
    const uint32_t above = voxels.GetMaterialAtPosition(Ipt3(x, y, bottom + 2));
    if (above <= kFullWater)
      surface += float(above) * 0.5f;
  }
  return surface - 0.4f > float(int32_t(feet.mZ)) + kWaterEyeHeight;
}
} // namespace PlayerView
