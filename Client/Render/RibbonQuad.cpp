/*
 * Computes an eye-facing quad by crossing the ribbon's direction with the line of sight to its
 * middle and stepping half a width either way.
 */
#include "Client/Render/RibbonQuad.h"

#include <algorithm>

namespace
{
// Below this a direction has no length.
constexpr float kLeastLength = 1.0e-8f;

SpriteVertex Corner(Fpt3 position, float u, float v)
{
  return SpriteVertex{position.mX, position.mY, position.mZ, SpriteBatch::kWhite, u, v};
}
} // namespace

std::array<SpriteVertex, 4> RibbonQuad(Fpt3 from, Fpt3 to, Fpt3 eye, float halfWidth, float lengthPerRepeat)
{
  const Fpt3 along = to - from;
  const Fpt3 toMiddle = (from + to) * 0.5f - eye;
  Fpt3 side = along.CrossProduct(toMiddle);
  // For a ribbon of no length side is already zero, and the floored divisor keeps it zero instead
  // of NaN.
  side = side * (halfWidth / std::max(side.Length(), kLeastLength));
  // A length of 10 at 4 per repeat gives -2.5.
  const float fromV = -along.Length() / lengthPerRepeat;
  return {Corner(from - side, 0.0f, fromV), Corner(to - side, 0.0f, 0.0f), Corner(from + side, 1.0f, fromV),
          Corner(to + side, 1.0f, 0.0f)};
}
