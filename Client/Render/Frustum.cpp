/*
 * Builds six planes from the view and projection matrices and tests cubes, boxes and spheres
 * against them. The planes face inwards, so a distance of zero or more counts as inside. The tests
 * reject a shape only when it lies wholly behind a single plane, so one just outside an edge of
 * the frustum can still pass.
 */
#include "Client/Render/Frustum.h"

#include <cmath>

namespace
{
// Column j (0-based) of m as a plane, added to or subtracted from column 3.
Frustum::Plane Combine(const Matrix& m, int column, float sign)
{
  // Points are row vectors, so a column's product with (x, y, z, 1) is one clip coordinate. For
  // the left plane, column 3 plus column 0 gives w + x, which is negative outside.
  Frustum::Plane plane{m.Get(0, 3) + sign * m.Get(0, column), m.Get(1, 3) + sign * m.Get(1, column),
                       m.Get(2, 3) + sign * m.Get(2, column), m.Get(3, 3) + sign * m.Get(3, column)};
  // Dividing by the normal's length makes distances come out in world units, which CheckSphere
  // needs to compare them with a radius.
  float length = std::sqrt(plane.mA * plane.mA + plane.mB * plane.mB + plane.mC * plane.mC);
  return {plane.mA / length, plane.mB / length, plane.mC / length, plane.mD / length};
}
} // namespace

void Frustum::ConstructFromMatrix(const Matrix& projection, const Matrix& view)
{
  Matrix m = view * projection;
  mPlanes[0] = Combine(m, 2, 1.0f);  // near
  mPlanes[1] = Combine(m, 2, -1.0f); // far
  mPlanes[2] = Combine(m, 0, 1.0f);  // left
  mPlanes[3] = Combine(m, 0, -1.0f); // right
  mPlanes[4] = Combine(m, 1, -1.0f); // top
  mPlanes[5] = Combine(m, 1, 1.0f);  // bottom
}

void Frustum::OverrideFar(Matrix& projection, float farDistance)
{
  // Recovers the near distance from the matrix and keeps it. With terms 1.01 and -1.01 it is 1; a
  // far distance of 51 then gives 1.02 and -1.02. The far distance must differ from the near one.
  float nearDistance = -projection.Get(3, 2) / projection.Get(2, 2);
  float depthScale = farDistance / (farDistance - nearDistance);
  projection.Set(2, 2, depthScale);
  projection.Set(3, 2, -depthScale * nearDistance);
}

void Frustum::ConstructInPlace(float farDistance, Matrix& projection, Matrix& view)
{
  // Changes the caller's projection, so the new far distance stays in it afterwards; Construct
  // works on copies to avoid that.
  OverrideFar(projection, farDistance);
  ConstructFromMatrix(projection, view);
}

void Frustum::Construct(float farDistance, const Matrix& projection, const Matrix& view)
{
  Matrix projectionCopy = projection;
  Matrix viewCopy = view;
  ConstructInPlace(farDistance, projectionCopy, viewCopy);
}

bool Frustum::CheckCube(float x, float y, float z, float halfSize) const
{
  for (const Plane& plane : mPlanes)
  {
    bool inside = false;
    // The search ends at the first corner in front of the plane, since one is enough to keep the
    // cube.
    for (int corner = 0; corner < 8 && !inside; ++corner)
    {
      float cx = (corner & 1) ? x + halfSize : x - halfSize;
      float cy = (corner & 2) ? y + halfSize : y - halfSize;
      float cz = (corner & 4) ? z + halfSize : z - halfSize;
      inside = plane.Distance(cx, cy, cz) >= 0.0f;
    }
    if (!inside)
      return false;
  }
  return true;
}

bool Frustum::CheckBox(Fpt3 low, Fpt3 high, FrustumPlanes planes) const
{
  // The near and far planes come first.
  const int first = planes == FrustumPlanes::eSides ? 2 : 0;
  for (int i = first; i < kPlanes; ++i)
  {
    const Plane& plane = mPlanes[i];
    // The corner farthest along the plane's normal.
    const float x = plane.mA >= 0.0f ? high.mX : low.mX;
    const float y = plane.mB >= 0.0f ? high.mY : low.mY;
    const float z = plane.mC >= 0.0f ? high.mZ : low.mZ;
    // If even this corner is behind the plane, the whole box is. For a normal of (-1, 0, 0) it is
    // a corner with the low x.
    if (plane.Distance(x, y, z) < 0.0f)
      return false;
  }
  return true;
}

bool Frustum::CheckSphere(float x, float y, float z, float radius) const
{
  // With a radius of 2, a centre 1.5 behind a plane passes and one 2.5 behind is rejected.
  for (const Plane& plane : mPlanes)
    if (plane.Distance(x, y, z) < -radius)
      return false;
  return true;
}
