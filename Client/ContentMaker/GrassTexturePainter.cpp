/*
 * Draws a fixed number of blades into one square image and writes it to disk. PaintAll takes each
 * blade's foot, tip and width from a sequence with a fixed seed, and PaintBlade turns them into
 * triangles shaded by Between. The order of the draws decides the whole picture, so an added or
 * moved draw changes the blades after it.
 */
#include "Client/ContentMaker/GrassTexturePainter.h"

#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/PaintSequence.h"

#include <cstdint>
#include <cstdio>

namespace
{
constexpr Colour kFoot{0.10f, 0.28f, 0.06f, 1.0f};
constexpr Colour kTip{0.42f, 0.66f, 0.22f, 1.0f};

Colour Between(const Colour& a, const Colour& b, float t)
{
  return Colour{a.mRed + (b.mRed - a.mRed) * t, a.mGreen + (b.mGreen - a.mGreen) * t,
                a.mBlue + (b.mBlue - a.mBlue) * t, 1.0f};
}

// One blade from its foot on the bottom edge to its tip, in segments that narrow and lighten
// towards the tip.
void PaintBlade(BgraImage& image, float footX, float tipX, float tipY, float width)
{
  constexpr int kSegments = 8;
  const float bottom = float(image.Height());
  for (int i = 0; i < kSegments; ++i)
  {
    const float t0 = float(i) / kSegments, t1 = float(i + 1) / kSegments;
    // The blade bends more near its tip.
    const float x0 = footX + (tipX - footX) * t0 * t0, x1 = footX + (tipX - footX) * t1 * t1;
    const float y0 = bottom + (tipY - bottom) * t0, y1 = bottom + (tipY - bottom) * t1;
    // The half width falls to 0 at the tip, so the last segment's second triangle has no area and
    // the blade ends in a point.
    const float w0 = width * (1.0f - t0), w1 = width * (1.0f - t1);
    const Colour colour = Between(kFoot, kTip, (t0 + t1) * 0.5f);
    image.Triangle(x0 - w0, y0, x0 + w0, y0, x1 + w1, y1, colour);
    image.Triangle(x0 - w0, y0, x1 + w1, y1, x1 - w1, y1, colour);
  }
}
} // namespace

int GrassTexturePainter::PaintAll(const std::string& folder)
{
  BgraImage image(kSize, kSize);
  PaintSequence random(20261216u);
  for (int blade = 0; blade < kBlades; ++blade)
  {
    // Draws of 0.5 and 0.5 put the foot at 64 and the tip straight above it.
    const float footX = (0.08f + 0.84f * random.Next()) * kSize;
    const float tipX = footX + (random.Next() - 0.5f) * 0.5f * kSize;
    const float tipY = (0.02f + 0.35f * random.Next()) * kSize;
    const float width = (0.025f + 0.02f * random.Next()) * kSize;
    PaintBlade(image, footX, tipX, tipY, width);
  }
  const std::string path = folder + "Grass.dds";
  if (image.WriteDDS(path))
    return 0;
  std::fprintf(stderr, "Could not write %s\n", path.c_str());
  return -1;
}
