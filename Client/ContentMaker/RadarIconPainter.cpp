/*
 * Paints the radar's pictures as plain shapes on square images and returns them without writing
 * any file. The two compass pictures share one size and one middle, so the field of one and the
 * rim of the other line up when they are stacked. Sizes come from the class's constants, but many
 * offsets are fixed pixels, so a new size needs these checked too.
 */
#include "Client/ContentMaker/RadarIconPainter.h"

#include "Client/ContentMaker/BgraImage.h"

namespace
{
const Colour kWhite{1, 1, 1, 1};
const Colour kField{0.04f, 0.06f, 0.09f, 0.75f};
const Colour kFaint{0.6f, 0.7f, 0.8f, 0.35f};
const Colour kRim{0.7f, 0.76f, 0.86f, 1.0f};
const Colour kNorth{0.95f, 0.72f, 0.2f, 1.0f};

constexpr float kMiddle = RadarIconPainter::kCompassSize * 0.5f;
// The rim lies where the radar stops placing marks: 61.6 of the 88 units from the middle.
constexpr float kRimInner = 44.0f;
// With the 88 units taken as the half width of 64 pixels, 61.6 falls at 44.8, between the two
// radii.
constexpr float kRimOuter = 47.0f;
} // namespace

BgraImage RadarIconPainter::CompassCenter()
{
  BgraImage image(RadarIconPainter::kCompassSize, RadarIconPainter::kCompassSize);
  // The field ends where CompassRing's rim begins, so the half-clear field does not darken the
  // rim.
  image.Ring(kMiddle, kMiddle, 0.0f, kRimInner, kField);
  image.Line(kMiddle, kMiddle - 36.0f, kMiddle, kMiddle + 36.0f, 1.0f, kFaint);
  image.Line(kMiddle - 36.0f, kMiddle, kMiddle + 36.0f, kMiddle, 1.0f, kFaint);
  image.Ring(kMiddle, kMiddle, 14.0f, 15.0f, kFaint);
  image.Ring(kMiddle, kMiddle, 0.0f, 2.5f, kWhite);
  return image;
}

BgraImage RadarIconPainter::CompassRing()
{
  BgraImage image(RadarIconPainter::kCompassSize, RadarIconPainter::kCompassSize);
  image.Ring(kMiddle, kMiddle, kRimInner, kRimOuter, kRim);
  // North points up the picture; the other quarters get a short tick outside the rim.
  image.Triangle(kMiddle, kMiddle - 60.0f, kMiddle - 7.0f, kMiddle - 48.0f, kMiddle + 7.0f, kMiddle - 48.0f, kNorth);
  image.Line(kMiddle + kRimOuter, kMiddle, kMiddle + 56.0f, kMiddle, 2.0f, kRim);
  image.Line(kMiddle, kMiddle + kRimOuter, kMiddle, kMiddle + 56.0f, 2.0f, kRim);
  image.Line(kMiddle - kRimOuter, kMiddle, kMiddle - 56.0f, kMiddle, 2.0f, kRim);
  return image;
}

BgraImage RadarIconPainter::Pulse()
{
  constexpr float kCentre = RadarIconPainter::kPulseSize * 0.5f;
  BgraImage image(RadarIconPainter::kPulseSize, RadarIconPainter::kPulseSize);
  image.Ring(kCentre, kCentre, 0.0f, 24.0f, Colour{1, 1, 1, 0.2f});
  image.Ring(kCentre, kCentre, 24.0f, 30.0f, kWhite);
  return image;
}

BgraImage RadarIconPainter::Mark()
{
  constexpr float kSize = RadarIconPainter::kMarkSize;
  BgraImage image(RadarIconPainter::kMarkSize, RadarIconPainter::kMarkSize);
  // At size 16 the tip is (8, 1) and the base runs from (2, 15) to (14, 15).
  image.Triangle(kSize * 0.5f, 1.0f, 2.0f, kSize - 1.0f, kSize - 2.0f, kSize - 1.0f, kWhite);
  return image;
}
