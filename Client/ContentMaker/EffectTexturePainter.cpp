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

// A soft round cloud of `lumps` overlapping puffs about the centre: the coverage (0 to 1) of a
// cell `size` pixels wide at a pixel, its lumps placed by the seed.
class Billow
{
public:
  Billow(int size, int lumps, uint32_t seed)
      : mSize(float(size))
  {
    PaintSequence random(seed);
    for (int lump = 0; lump < lumps; ++lump)
    {
      const float angle = random.Next() * kTwoPi;
      const float reach = 0.2f * random.Next();
      mLumps.push_back({0.5f + std::cos(angle) * reach, 0.5f + std::sin(angle) * reach, 0.2f + 0.1f * random.Next()});
    }
  }

  float Coverage(int x, int y) const
  {
    float clear = 1.0f;
    for (const Lump& lump : mLumps)
    {
      const float dx = (float(x) + 0.5f) / mSize - lump.mX;
      const float dy = (float(y) + 0.5f) / mSize - lump.mY;
      const float inside = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / lump.mRadius, 0.0f, 1.0f);
      clear *= 1.0f - inside * 0.85f;
    }
    return 1.0f - clear;
  }

private:
  struct Lump
  {
    float mX, mY, mRadius; // fractions of the cell
  };
  float mSize;
  std::vector<Lump> mLumps;
};

// A sheet of cells x cells billows, each coloured by `shade` (coverage, colour to set) -> alpha.
template <typename Shade>
BgraImage BillowSheet(int cells, int cell, uint32_t seed, Shade shade)
{
  BgraImage image(cells * cell, cells * cell);
  for (int cellY = 0; cellY < cells; ++cellY)
    for (int cellX = 0; cellX < cells; ++cellX)
    {
      const Billow billow(cell, 7, seed + uint32_t(cellY * cells + cellX) * 7919u);
      for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
        {
          Colour colour;
          const float alpha = shade(billow.Coverage(x, y), colour);
          if (alpha > 0.0f)
            image.Blend(cellX * cell + x, cellY * cell + y, colour, alpha);
        }
    }
  return image;
}

// White puffs that the keys tint: dust, smoke.
BgraImage SmokeSheet()
{
  return BillowSheet(EffectTexturePainter::kBillowCells, EffectTexturePainter::kBillowCell, 4051u,
                     [](float coverage, Colour& colour) {
                       const float shade = 0.75f + 0.25f * coverage;
                       colour = Colour{shade, shade, shade, 1.0f};
                       return coverage;
                     });
}

// Flames: a white-yellow heart that reddens towards the ragged rim.
BgraImage FireSheet()
{
  return BillowSheet(EffectTexturePainter::kBillowCells, EffectTexturePainter::kBillowCell, 9173u,
                     [](float coverage, Colour& colour) {
                       const float heat = std::clamp(coverage * 1.4f - 0.2f, 0.0f, 1.0f);
                       colour = Colour{1.0f, 0.35f + 0.6f * heat, 0.05f + 0.6f * heat * heat, 1.0f};
                       return std::min(1.0f, coverage * 1.3f);
                     });
}

// A hot streak, long along the picture's height, for sparks that stretch along their flight.
BgraImage Spark()
{
  const int size = EffectTexturePainter::kSparkSize;
  BgraImage image(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
    {
      const float dx = ((float(x) + 0.5f) / float(size) * 2.0f - 1.0f) / 0.22f;
      const float dy = ((float(y) + 0.5f) / float(size) * 2.0f - 1.0f) / 0.9f;
      const float reach = std::sqrt(dx * dx + dy * dy);
      if (reach >= 1.0f)
        continue;
      // White at the core, yellow to orange out to the tips.
      image.Blend(x, y, Colour{1.0f, 1.0f - 0.3f * reach, 0.85f - 0.75f * reach, 1.0f}, std::pow(1.0f - reach, 0.7f));
    }
  return image;
}

// A sheet of droplet clusters: a large drop with smaller ones flung round it, dark red.
BgraImage BloodSheet()
{
  const int cells = EffectTexturePainter::kBloodCells;
  const float cell = float(EffectTexturePainter::kBloodCell);
  BgraImage image(cells * EffectTexturePainter::kBloodCell, cells * EffectTexturePainter::kBloodCell);
  PaintSequence random(30817u);
  for (int cellY = 0; cellY < cells; ++cellY)
    for (int cellX = 0; cellX < cells; ++cellX)
    {
      const float cx = (float(cellX) + 0.5f) * cell;
      const float cy = (float(cellY) + 0.5f) * cell;
      constexpr int kDrops = 6;
      for (int drop = 0; drop < kDrops; ++drop)
      {
        const float angle = random.Next() * kTwoPi;
        const float reach = drop == 0 ? 0.0f : cell * (0.12f + 0.22f * random.Next());
        const float radius = drop == 0 ? cell * 0.2f : cell * (0.04f + 0.06f * random.Next());
        const float tone = 0.45f + 0.2f * random.Next();
        image.Ring(cx + std::cos(angle) * reach, cy + std::sin(angle) * reach, 0.0f, radius,
                   Colour{tone, 0.03f, 0.02f, 1.0f});
      }
    }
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
                       DebrisSheet().WriteDDS(folder + "Impacts/debris_random01.dds") &&
                       SmokeSheet().WriteDDS(folder + "Impacts/Smoke.dds") &&
                       FireSheet().WriteDDS(folder + "Impacts/Fire.dds") && Spark().WriteDDS(folder + "Impacts/Spark.dds") &&
                       BloodSheet().WriteDDS(folder + "Impacts/Blood.dds");
  return written ? 0 : -1;
}
