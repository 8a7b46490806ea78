/*
 * Computes three textures from arithmetic alone and writes them in turn, stopping at the first
 * that fails. The noise volume is built as raw bytes behind a DDS header, while the stars and the
 * wave normals are drawn into images. The noise and the waves tile because their patterns repeat a
 * whole number of times across the texture.
 */
#include "Client/ContentMaker/SkyTexturePainter.h"

#include "Client/ContentMaker/BgraDdsHeader.h"
#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/PaintSequence.h"
#include "Client/ContentMaker/ContentFile.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// The lattice value at a wrapped integer point, 0 to 1.
float LatticeValue(uint32_t x, uint32_t y, uint32_t z, uint32_t octave)
{
  // The octave joins the hash, so the three channels get different lattices. Unsigned products
  // wrap, which keeps the result the same everywhere.
  uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u ^ octave * 2654435761u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xFFFFu) / 65535.0f;
}

// Eases 0 to 1 with no slope at either end, so the noise shows no crease where cells meet. For
// example 0.25 gives 0.15625.
float Smooth(float t)
{
  return t * t * (3.0f - 2.0f * t);
}

// Value noise of `period` cells across the volume, wrapping at its edges.
float TilingNoise(uint32_t x, uint32_t y, uint32_t z, uint32_t size, uint32_t period, uint32_t octave)
{
  // With size 32 and period 4, x = 31 lies at 3.875: cell 3, with an eased fraction of about
  // 0.957.
  const float scale = float(period) / float(size);
  const float p[3] = {float(x) * scale, float(y) * scale, float(z) * scale};
  uint32_t cell[3];
  float t[3];
  for (int i = 0; i < 3; ++i)
  {
    cell[i] = uint32_t(p[i]);
    t[i] = Smooth(p[i] - float(cell[i]));
  }
  float sum = 0.0f;
  for (uint32_t corner = 0; corner < 8; ++corner)
  {
    float weight = 1.0f;
    uint32_t at[3];
    for (int i = 0; i < 3; ++i)
    {
      const bool high = (corner >> i) & 1u;
      // The neighbour past the last cell is cell 0 (3 + 1 wraps to 0 for period 4), which makes
      // opposite faces join.
      at[i] = (cell[i] + (high ? 1u : 0u)) % period;
      weight *= high ? t[i] : 1.0f - t[i];
    }
    sum += weight * LatticeValue(at[0], at[1], at[2], octave);
  }
  return sum;
}

// An uncompressed B8G8R8A8 volume DDS, one level.
std::vector<uint8_t> NoiseVolume(uint32_t size)
{
  std::vector<uint8_t> bytes = BgraDdsHeader({size, size, size, 1, false});
  const uint32_t periods[3] = {4, 8, 16}; // blue, green, red
  for (uint32_t z = 0; z < size; ++z)
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x)
      {
        // Bytes follow the header with x running fastest, then y, then z, so the loop order is
        // part of the file format.
        for (uint32_t channel = 0; channel < 3; ++channel)
          bytes.push_back(uint8_t(std::lround(TilingNoise(x, y, z, size, periods[channel], channel) * 255.0f)));
        bytes.push_back(255);
      }
  return bytes;
}

bool WriteImage(const BgraImage& image, const std::string& path)
{
  if (image.WriteDDS(path))
    return true;
  std::fprintf(stderr, "Could not write %s\n", path.c_str());
  return false;
}

BgraImage NightSky()
{
  BgraImage sky(SkyTexturePainter::kNightSkyWidth, SkyTexturePainter::kNightSkyHeight);
  sky.Fill(0, 0, sky.Width(), sky.Height(), Colour{0.0f, 0.0f, 0.0f, 1.0f});
  PaintSequence random(20261215u);
  for (int i = 0; i < SkyTexturePainter::kStars; ++i)
  {
    const float x = random.Next() * float(sky.Width());
    const float y = random.Next() * float(sky.Height());
    // The product of two draws favours faint stars. Only a product above 0.6 passes the 0.7 limit
    // below and gets the larger radius.
    const float brightness = 0.25f + 0.75f * random.Next() * random.Next();
    const float tint = random.Next() * 0.2f;
    const float radius = brightness > 0.7f ? 1.2f : 0.7f;
    sky.Ring(x, y, 0.0f, radius, Colour{brightness - tint, brightness - tint * 0.5f, brightness, 1.0f});
  }
  return sky;
}
// Crossing waves whose whole numbers of crests fit the tile: (crests along x, along y, height).
struct Wave
{
  float mX;
  float mY;
  float mHeight;
};
constexpr Wave kWaves[] = {{1, 2, 0.5f}, {3, -1, 0.3f}, {-2, 5, 0.15f}, {7, 4, 0.08f}};

BgraImage Waves()
{
  const int size = SkyTexturePainter::kWavesSize;
  BgraImage waves(size, size);
  const float tau = 6.2831853f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
    {
      float dx = 0.0f, dy = 0.0f;
      for (const Wave& wave : kWaves)
      {
        // Whole crest counts advance the phase by full turns across the tile, so a fractional
        // count in kWaves would leave a seam.
        const float phase = tau * (wave.mX * float(x) + wave.mY * float(y)) / float(size);
        const float slope = wave.mHeight * std::cos(phase);
        dx += slope * wave.mX * 0.1f;
        dy += slope * wave.mY * 0.1f;
      }
      const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
      // The normal (-dx, -dy, 1) is scaled to length 1 and moved from -1..1 to 0..1. At (0, 0) the
      // slopes are 0.166 and 0.177, which gives about (0.42, 0.41, 0.99).
      waves.Blend(x, y, Colour{0.5f - 0.5f * dx / length, 0.5f - 0.5f * dy / length, 0.5f + 0.5f / length, 1.0f});
    }
  return waves;
}
} // namespace

int SkyTexturePainter::PaintAll(const std::string& folder)
{
  if (!WriteContentFile(folder + "Noise3D.dds", NoiseVolume(kNoiseSize)) || !WriteImage(NightSky(), folder + "NightSky.dds") ||
      !WriteImage(Waves(), folder + "waves2.dds"))
    return -1;
  return 0;
}
