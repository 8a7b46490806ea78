#include "Client/ContentMaker/CableTexturePainter.h"

#include "Client/ContentMaker/BgraImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr Colour kInsulation{0.10f, 0.10f, 0.11f, 1.0f};
constexpr float kMargin = 0.12f;     // of the width, transparent on each side
constexpr float kHighlightU = 0.35f; // across the cable, where the light catches it
constexpr float kGrooveDepth = 0.35f;

// The cable's brightness at u across it: a lit cylinder with a narrow highlight.
float Shade(float u)
{
  const float across = (u - 0.5f) / (0.5f - kMargin); // -1 to 1 over the cable
  const float facing = std::sqrt(std::max(0.0f, 1.0f - across * across));
  const float highlight = std::exp(-std::pow((u - kHighlightU) * 14.0f, 2.0f));
  return 0.45f + 0.55f * facing + 2.5f * highlight;
}

// The darkening of a groove at v along the cable.
float Groove(float v)
{
  const float phase = v * CableTexturePainter::kGrooves;
  const float distance = std::abs(phase - std::round(phase)) * 2.0f; // 0 in a groove, 1 between
  return 1.0f - kGrooveDepth * std::max(0.0f, 1.0f - distance * 6.0f);
}
} // namespace

int CableTexturePainter::PaintAll(const std::string& folder)
{
  BgraImage image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
    {
      const float u = (float(x) + 0.5f) / kWidth;
      const float v = (float(y) + 0.5f) / kHeight;
      // Coverage falls off over one pixel at the cable's sides.
      const float inside = std::min(u - kMargin, 1.0f - kMargin - u) * kWidth + 0.5f;
      const float coverage = std::clamp(inside, 0.0f, 1.0f);
      if (coverage <= 0.0f)
        continue;
      const float light = Shade(u) * Groove(v);
      const Colour colour{std::min(1.0f, kInsulation.mRed * light), std::min(1.0f, kInsulation.mGreen * light),
                          std::min(1.0f, kInsulation.mBlue * light), 1.0f};
      image.Blend(x, y, colour, coverage);
    }
  const std::string path = folder + "Cable.dds";
  if (image.WriteDDS(path))
    return 0;
  std::fprintf(stderr, "Could not write %s\n", path.c_str());
  return -1;
}
