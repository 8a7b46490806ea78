/*
 * Paints each picture into an image of its own and returns it by value, sharing nothing but the
 * constants. Shapes are placed in pixels with y growing downwards, and each method paints the
 * ground or outline first and the details over it.
 */
#include "Client/ContentMaker/HudIconPainter.h"

#include "Client/ContentMaker/BgraImage.h"

namespace
{
const Colour kBlack{0, 0, 0, 1};
const Colour kOutline{0, 0, 0, 0.6f};

constexpr int kScopeWidth = 512;
constexpr int kScopeHeight = 288;
constexpr float kViewRadius = 128.0f;
// The cross hairs stop this far from the middle, where the aim is.
constexpr float kHairGap = 36.0f;
} // namespace

BgraImage HudIconPainter::Scope()
{
  // The centre is 256, 144, so a view of radius 128 leaves 16 black pixels above and below, and
  // the upper hair runs from y 16 to 108.
  constexpr float cx = kScopeWidth * 0.5f, cy = kScopeHeight * 0.5f;
  BgraImage image(kScopeWidth, kScopeHeight);
  // Out to beyond the corners.
  image.Ring(cx, cy, kViewRadius, float(kScopeWidth), kBlack);
  image.Line(cx, cy - kViewRadius, cx, cy - kHairGap, 1.5f, kBlack);
  image.Line(cx, cy + kHairGap, cx, cy + kViewRadius, 1.5f, kBlack);
  image.Line(cx - kViewRadius, cy, cx - kHairGap, cy, 1.5f, kBlack);
  image.Line(cx + kHairGap, cy, cx + kViewRadius, cy, 1.5f, kBlack);
  return image;
}

BgraImage HudIconPainter::HealthIcon()
{
  BgraImage image(16, 32);
  const Colour red{0.85f, 0.12f, 0.1f, 1.0f};
  image.Fill(0, 9, 16, 14, kOutline);
  image.Fill(1, 10, 14, 12, kOutline);
  image.Fill(5, 8, 6, 16, red);
  image.Fill(1, 13, 14, 6, red);
  return image;
}

BgraImage HudIconPainter::FoodIcon()
{
  BgraImage image(32, 34);
  // An inner radius of 0 fills the ring to a disc.
  image.Ring(16.0f, 19.0f, 0.0f, 13.0f, Colour{0.2f, 0.55f, 0.2f, 1.0f});
  image.Triangle(16.0f, 1.0f, 8.0f, 14.0f, 24.0f, 14.0f, Colour{0.2f, 0.55f, 0.2f, 1.0f});
  const Colour yellow{0.95f, 0.85f, 0.2f, 1.0f};
  image.Triangle(19.0f, 8.0f, 10.0f, 21.0f, 17.0f, 21.0f, yellow);
  image.Triangle(15.0f, 17.0f, 22.0f, 17.0f, 13.0f, 30.0f, yellow);
  return image;
}
