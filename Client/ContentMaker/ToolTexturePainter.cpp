/*
 * Paints two small textures in memory and writes them as DDS files. The face highlight is put
 * together from filled rectangles, while the rope is computed pixel by pixel from its coverage,
 * roundness and strand pattern. PaintAll writes the highlight first and does not attempt the rope
 * if that fails.
 */
#include "Client/ContentMaker/ToolTexturePainter.h"

#include "Client/ContentMaker/BgraImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
constexpr Colour kFrame{0.75f, 0.9f, 1.0f, 0.9f};
constexpr Colour kFaceFill{0.6f, 0.8f, 1.0f, 0.22f};
constexpr Colour kHemp{0.62f, 0.5f, 0.32f, 1.0f};
constexpr float kRopeMargin = 0.15f; // of the width, transparent on each side

BgraImage FaceSelection()
{
  const int size = ToolTexturePainter::kFaceSize;
  const int frame = ToolTexturePainter::kFaceFrame;
  BgraImage image(size, size);
  // The fill and the four bars do not overlap, the side bars stopping short of the corners, so
  // each pixel is filled exactly once with its translucent colour.
  image.Fill(frame, frame, size - 2 * frame, size - 2 * frame, kFaceFill);
  image.Fill(0, 0, size, frame, kFrame);
  image.Fill(0, size - frame, size, frame, kFrame);
  image.Fill(0, frame, frame, size - 2 * frame, kFrame);
  image.Fill(size - frame, frame, frame, size - 2 * frame, kFrame);
  return image;
}

// The rope at (u across, v along): a lit cylinder whose strands run diagonally round it.
BgraImage GrappleLine()
{
  const int width = ToolTexturePainter::kRopeWidth;
  const int height = ToolTexturePainter::kRopeHeight;
  BgraImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      const float u = (float(x) + 0.5f) / width;
      const float v = (float(y) + 0.5f) / height;
      // Distance to the nearer rope edge in pixels, plus a half, which softens the edge: at x = 2
      // it is 0.1 + 0.5 = 0.6 coverage, at x = 1 it is negative and the pixel stays transparent.
      const float inside = std::min(u - kRopeMargin, 1.0f - kRopeMargin - u) * width + 0.5f;
      const float coverage = std::clamp(inside, 0.0f, 1.0f);
      if (coverage <= 0.0f)
        continue;
      const float across = (u - 0.5f) / (0.5f - kRopeMargin);
      // Height of a unit circle's outline, 1 in the middle and 0 at the edge; the max keeps the
      // root valid for a pixel centre outside the rope.
      const float facing = std::sqrt(std::max(0.0f, 1.0f - across * across));
      // Three strands: the phase rises along the rope and across it, so the grooves are diagonal.
      const float phase = (v * ToolTexturePainter::kRopeTwists + across * 0.5f) * 3.0f;
      // The phase gains 4 * 3 = 12 whole cycles over the height, so the top and bottom rows join
      // when the texture repeats.
      const float strand = 0.5f + 0.5f * std::cos(phase * 2.0f * std::numbers::pi_v<float>);
      const float light = (0.5f + 0.5f * facing) * (0.7f + 0.3f * strand);
      image.Blend(x, y, Colour{kHemp.mRed * light, kHemp.mGreen * light, kHemp.mBlue * light, 1.0f}, coverage);
    }
  return image;
}

} // namespace

int ToolTexturePainter::PaintAll(const std::string& folder)
{
  return FaceSelection().WriteDDS(folder + "FaceSelection.dds") && GrappleLine().WriteDDS(folder + "grapple_line.dds")
           ? 0
           : -1;
}
