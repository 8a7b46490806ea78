/*
 * Checks a file's axis description and builds the matrix that reorders and flips its axes; a valid
 * description gives each of the first three rows exactly one nonzero entry.
 */
#include "Tekkel/Import/AxisSystem.h"

namespace
{
bool IsAxis(int32_t axis, int32_t sign)
{
  return axis >= 0 && axis <= 2 && (sign == 1 || sign == -1);
}
} // namespace

bool AxisSystem::IsValid() const
{
  return IsAxis(mUpAxis, mUpSign) && IsAxis(mFrontAxis, mFrontSign) && IsAxis(mCoordAxis, mCoordSign) &&
         mUpAxis != mFrontAxis && mUpAxis != mCoordAxis && mFrontAxis != mCoordAxis;
}

Matrix AxisSystem::ToToolAxes() const
{
  // Row i is where the file's axis i goes.
  Matrix m;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      m.Set(row, column, 0.0f);
  // With the defaults, file +y goes to +z and file +z to -y.
  m.Set(mCoordAxis, 0, float(mCoordSign));
  m.Set(mFrontAxis, 1, -float(mFrontSign));
  m.Set(mUpAxis, 2, float(mUpSign));
  return m;
}
