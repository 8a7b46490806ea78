#include "Client/ContentMaker/EffectTexturePainter.h"

#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/PaintSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <system_error>
#include <vector>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A square picture of `size` pixels painted from its centre outwards: `shade` (radius as a
// fraction of half the width, angle, colour to set) gives the coverage at each pixel.
template <typename Shade>
BgraImage PaintRadial(int size, Shade shade)
{
  BgraImage image(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
    {
      const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
      const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
      Colour colour;
      const float alpha = shade(std::sqrt(dx * dx + dy * dy), std::atan2(dy, dx), colour);
      if (alpha > 0.0f)
        image.Blend(x, y, colour, alpha);
    }
  return image;
}

BgraImage Sun()
{
  constexpr float kDisc = 0.32f;
  const int size = EffectTexturePainter::kSunSize;
  return PaintRadial(size, [size](float radius, float, Colour& colour) {
    const float disc = std::clamp((kDisc - radius) * float(size) * 0.5f + 0.5f, 0.0f, 1.0f);
    const float corona = std::pow(std::max(0.0f, 1.0f - radius), 3.0f) * 0.8f;
    // White at the disc, yellow to orange out in the corona.
    const float warm = std::clamp((radius - kDisc) / (1.0f - kDisc), 0.0f, 1.0f) * (1.0f - disc);
    colour = Colour{1.0f, 1.0f - 0.25f * warm, 1.0f - 0.7f * warm, 1.0f};
    return std::max(disc, corona);
  });
}

BgraImage MuzzleFlash()
{
  constexpr int kPoints = 6;
  return PaintRadial(EffectTexturePainter::kFlashSize, [](float radius, float angle, Colour& colour) {
    // Each point of the burst narrows with distance; long and short points alternate.
    const float phase = std::abs(std::cos(angle * kPoints * 0.5f));
    const int point = int(std::lround((angle + std::numbers::pi_v<float>) / kTwoPi * kPoints));
    const float reach = point % 2 == 0 ? 0.95f : 0.6f;
    const float spike = std::pow(phase, 8.0f) * std::clamp(1.0f - radius / reach, 0.0f, 1.0f);
    const float core = std::pow(std::clamp(1.0f - radius / 0.35f, 0.0f, 1.0f), 1.5f);
    colour = Colour{1.0f, 0.95f - 0.45f * radius, 0.7f - 0.65f * std::min(1.0f, radius * 1.5f), 1.0f};
    return std::min(1.0f, core + spike);
  });
}

// One chip: an irregular polygon round the cell's centre, lit from the top left.
void PaintChip(BgraImage& image, int cellX, int cellY, PaintSequence& random)
{
  constexpr int kCorners = 7;
  const float cell = float(EffectTexturePainter::kDebrisCell);
  const float cx = (float(cellX) + 0.5f) * cell;
  const float cy = (float(cellY) + 0.5f) * cell;
  const float tone = 0.35f + 0.3f * random.Next();
  const float rotation = random.Next() * kTwoPi;
  std::vector<float> xs, ys;
  for (int corner = 0; corner < kCorners; ++corner)
  {
    const float angle = rotation + kTwoPi * (float(corner) + 0.6f * random.Next()) / kCorners;
    const float reach = cell * (0.18f + 0.22f * random.Next());
    xs.push_back(cx + std::cos(angle) * reach);
    ys.push_back(cy + std::sin(angle) * reach);
  }
  for (int corner = 0; corner < kCorners; ++corner)
  {
    const int next = (corner + 1) % kCorners;
    // Faces towards the top left are lighter.
    const float midX = (xs[size_t(corner)] + xs[size_t(next)]) * 0.5f - cx;
    const float midY = (ys[size_t(corner)] + ys[size_t(next)]) * 0.5f - cy;
    const float facing = -(midX + midY) / (std::sqrt(midX * midX + midY * midY) * std::numbers::sqrt2_v<float> + 1e-6f);
    const float light = tone * (0.8f + 0.35f * facing);
    image.Triangle(cx, cy, xs[size_t(corner)], ys[size_t(corner)], xs[size_t(next)], ys[size_t(next)],
                   Colour{light * 1.08f, light, light * 0.88f, 1.0f});
  }
}

BgraImage DebrisSheet()
{
  const int cells = EffectTexturePainter::kDebrisCells;
  BgraImage image(cells * EffectTexturePainter::kDebrisCell, cells * EffectTexturePainter::kDebrisCell);
  PaintSequence random(20261215u);
  for (int cellY = 0; cellY < cells; ++cellY)
    for (int cellX = 0; cellX < cells; ++cellX)
      PaintChip(image, cellX, cellY, random);
  return image;
}

} // namespace

int EffectTexturePainter::PaintAll(const std::string& folder)
{
  std::error_code error;
  std::filesystem::create_directories(folder + "Impacts", error);
  if (error)
  {
    std::fprintf(stderr, "Could not create %sImpacts: %s\n", folder.c_str(), error.message().c_str());
    return -1;
  }
  const bool written = Sun().WriteDDS(folder + "Textures/Sun.dds") &&
                       MuzzleFlash().WriteDDS(folder + "Textures/MuzzleFlash1.dds") &&
                       DebrisSheet().WriteDDS(folder + "Impacts/debris_random01.dds");
  return written ? 0 : -1;
}
