#pragma once
// The culling volume of a camera: six unit-normal planes (near, far, left, right, top, bottom)
// taken from a view and a projection matrix, with tests for cubes and spheres. A small value
// type; every pass builds its own, often with a far distance of its own. Any thread.

#include "Shared/Foundation/Matrix.h"

// The planes a test takes: all six, or the four sides alone. Under depth clamping what lies before
// the near plane or past the far plane still draws, at that plane's depth.
enum class FrustumPlanes
{
  eAll,
  eSides,
};

class Frustum
{
public:
  struct Plane
  {
    float mA = 0.0f;
    float mB = 0.0f;
    float mC = 0.0f;
    float mD = 0.0f;

    float Distance(float x, float y, float z) const { return mA * x + mB * y + mC * z + mD; }
  };
  static constexpr int kPlanes = 6;

  // The planes of view x projection.
  void ConstructFromMatrix(const Matrix& projection, const Matrix& view);
  // Moves the far plane of the perspective projection to farDistance in place, then as
  // ConstructFromMatrix.
  void ConstructInPlace(float farDistance, Matrix& projection, Matrix& view);
  // As ConstructInPlace on copies: the caller's matrices stay as they are.
  void Construct(float farDistance, const Matrix& projection, const Matrix& view);

  // False when every corner of the cube (centre, half size) lies outside one plane. Cubes near
  // a corner of the volume may pass although they lie outside it.
  bool CheckCube(float x, float y, float z, float halfSize) const;
  // False when every corner of the axis-aligned box from low to high lies outside one plane of
  // those taken.
  bool CheckBox(Fpt3 low, Fpt3 high, FrustumPlanes planes = FrustumPlanes::eAll) const;
  // False when the centre lies more than radius behind a plane.
  bool CheckSphere(float x, float y, float z, float radius) const;

  const Plane& GetPlane(int index) const { return mPlanes[index]; }

  // Replaces the far distance of a left-handed perspective projection; near distance, field of
  // view and aspect stay.
  static void OverrideFar(Matrix& projection, float farDistance);

private:
  Plane mPlanes[kPlanes];
};
