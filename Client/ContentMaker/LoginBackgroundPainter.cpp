/*
 * Paints the sky first and then the ranges from far to near, so that each nearer range covers the
 * feet of those behind it. All ranges draw from one sequence with a fixed seed, so a change to one
 * range's column count also changes the ranges after it. Mix supplies the colours by depth.
 */
#include "Client/ContentMaker/LoginBackgroundPainter.h"

#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/PaintSequence.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr Colour kSkyTop{0.05f, 0.07f, 0.16f, 1.0f};
constexpr Colour kSkyHorizon{0.55f, 0.36f, 0.30f, 1.0f};
constexpr Colour kNearGround{0.10f, 0.16f, 0.08f, 1.0f};
constexpr Colour kFarGround{0.22f, 0.24f, 0.32f, 1.0f};

Colour Mix(const Colour& a, const Colour& b, float t)
{
  return Colour{a.mRed + (b.mRed - a.mRed) * t, a.mGreen + (b.mGreen - a.mGreen) * t,
                a.mBlue + (b.mBlue - a.mBlue) * t, 1.0f};
}

// One range of voxel columns: each column a little higher or lower than the last, its top
// block lit and the rest in the range's colour down to the bottom of the picture.
void PaintRange(BgraImage& image, PaintSequence& random, int range)
{
  const float depth = float(range) / float(LoginBackgroundPainter::kRanges - 1); // 0 far, 1 near
  const int column = 12 + range * 6;
  const int block = column / 2;
  const Colour body = Mix(kFarGround, kNearGround, depth);
  const Colour top = Mix(body, kSkyHorizon, 0.35f);
  // This is the y of the column's top, so a larger value is lower: the ranges start at 226 for the
  // farthest and 291 for the nearest, which leaves the far ones visible above.
  int height = int(image.Height() * (0.42f + 0.12f * depth));
  for (int x = 0; x < image.Width(); x += column)
  {
    // A draw of 0.5 gives int(1.5) - 1 = 0 and keeps the height; the other results move it one
    // block up or down.
    height += (int(random.Next() * 3.0f) - 1) * block;
    height = std::clamp(height, int(image.Height() * 0.3f), int(image.Height() * 0.8f));
    image.Fill(x, height, column, image.Height() - height, body);
    image.Fill(x, height, column, block, top);
    image.Bevel(x, height, column, block, Mix(top, Colour{1.0f, 1.0f, 1.0f, 1.0f}, 0.2f), body);
  }
}
} // namespace

int LoginBackgroundPainter::Paint(const std::string& folder)
{
  BgraImage image(kWidth, kHeight);
  image.VerticalGradient(0, 0, kWidth, kHeight * 2 / 3, kSkyTop, kSkyHorizon);
  // Hill tops may sink to y 432, below the gradient's end at 360, so the horizon colour goes on
  // behind them.
  image.Fill(0, kHeight * 2 / 3, kWidth, kHeight - kHeight * 2 / 3, kSkyHorizon);
  PaintSequence random(20261217u);
  for (int range = 0; range < kRanges; ++range)
    PaintRange(image, random, range);
  const std::string path = folder + "Login Background.dds";
  if (image.WriteDDS(path))
    return 0;
  std::fprintf(stderr, "Could not write %s\n", path.c_str());
  return -1;
}
