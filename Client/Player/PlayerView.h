#pragma once
// The local player's view as numbers: the mouse turning the angles, the yaw, body and camera
// matrices the angles make, the field of view easing toward aiming or back, and whether the eye is
// under water. No state of its own; the local player keeps the angles and matrices. Any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class VoxelOctree;

namespace PlayerView
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPitchLimit = 1.5707964f;
// Radians per mouse unit, per unit of sensitivity, per degree of field of view.
constexpr float kMouseScale = 0.0001f;
// The narrowest view while aiming without a scope, degrees.
constexpr float kAimFieldOfView = 45.0f;
// Voxel values: 0 air, 1 to kFullWater water levels (quarters of a cell), above that solid.
constexpr uint32_t kFullWater = 4;
// The eye is taken this far above the feet when judging water.
constexpr float kWaterEyeHeight = 6.0f;

// Turns the angles by the mouse delta (dy flipped when asked); the pitch stays within the limit,
// the yaw within -pi..pi.
void MouseLook(float& pitch, float& yaw, float dx, float dy, float sensitivity, float fieldOfView, bool flipVertical);
// A yaw (any finite value) brought into -pi..pi by remainder.
float WrapYaw(float yaw);
float ClampPitch(float pitch);

// The rotation about z by the yaw.
Matrix YawMatrix(float yaw);
// The yaw rotation with the feet as its position row: where the body stands.
Matrix BodyMatrix(float yaw, Fpt3 feet);
// Rows right, up, forward (positive pitch looks down) with the feet as the position row.
Matrix CameraMatrix(float pitch, float yaw, Fpt3 feet);
// The eye's world matrix: the camera's rotation at the feet plus the eye offset turned by the yaw.
Matrix EyeMatrix(const Matrix& camera, float yaw, Fpt3 eyeOffset);

// The field of view after dt: toward the aiming view quickly, stopping at kAimFieldOfView, or back
// to the default, stopping exactly there.
float EaseFieldOfView(float current, float defaultFov, bool aiming, float dt);

// True when the water surface over the eye cell (6 units above the feet) lies more than 0.4 units
// above the eye.
bool IsUnderWater(const VoxelOctree& voxels, Fpt3 feet);
} // namespace PlayerView
