#include "Client/ContentMaker/EnvironmentCubePainter.h"

#include "Client/ContentMaker/BgraDdsHeader.h"
#include "Client/ContentMaker/ContentFile.h"
#include "Client/ContentMaker/PaintSequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Linear light.
struct Rgb
{
  float mRed = 0.0f;
  float mGreen = 0.0f;
  float mBlue = 0.0f;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t)
{
  return {a.mRed + (b.mRed - a.mRed) * t, a.mGreen + (b.mGreen - a.mGreen) * t, a.mBlue + (b.mBlue - a.mBlue) * t};
}

float Clamp01(float value)
{
  return std::clamp(value, 0.0f, 1.0f);
}

float SmoothStep(float low, float high, float value)
{
  const float t = Clamp01((value - low) / (high - low));
  return t * t * (3.0f - 2.0f * t);
}

struct Direction
{
  float mX;
  float mY;
  float mZ;
};

// The unit direction through a face's point (u, v), both -1 to 1, u to the right and v down the
// face's rows.
Direction FaceDirection(int face, float u, float v)
{
  Direction d{};
  switch (face)
  {
  case 0: d = {1.0f, -v, -u}; break;
  case 1: d = {-1.0f, -v, u}; break;
  case 2: d = {u, 1.0f, v}; break;
  case 3: d = {u, -1.0f, -v}; break;
  case 4: d = {u, -v, 1.0f}; break;
  default: d = {-u, -v, -1.0f}; break;
  }
  const float length = std::sqrt(d.mX * d.mX + d.mY * d.mY + d.mZ * d.mZ);
  return {d.mX / length, d.mY / length, d.mZ / length};
}

// The face coordinate of texel i's middle on a face of `size` texels.
float TexelMiddle(int i, int size)
{
  return (float(i) + 0.5f) * 2.0f / float(size) - 1.0f;
}

// The cloudy hills as seen from the middle of the world: the light arriving from each direction.
class CloudyHills
{
public:
  explicit CloudyHills(uint32_t seed)
  {
    PaintSequence random(seed);
    for (Ridge& ridge : mRidges)
    {
      ridge.mHeight = 0.02f + 0.04f * random.Next();
      ridge.mPhase = 6.2831853f * random.Next();
    }
    mNoiseSeed = uint32_t(random.Next() * 16777216.0f);
  }

  Rgb Radiance(const Direction& d) const
  {
    const float across = std::sqrt(d.mX * d.mX + d.mY * d.mY);
    // The tangent of the elevation, kept finite straight up and down.
    const float rise = d.mZ / std::max(across, 1e-4f);
    const float horizon = HillTop(std::atan2(d.mY, d.mX));
    if (rise >= horizon)
      return Sky(d);
    return Land(d, across, rise, horizon);
  }

private:
  struct Ridge
  {
    float mWaves = 0.0f;
    float mHeight = 0.0f;
    float mPhase = 0.0f;
  };

  // The hills' outline as the tangent of its elevation above the horizon at the azimuth (whole
  // numbers of waves, so the ring closes).
  float HillTop(float azimuth) const
  {
    float top = 0.015f;
    for (const Ridge& ridge : mRidges)
      top += ridge.mHeight * (0.5f + 0.5f * std::sin(ridge.mWaves * azimuth + ridge.mPhase));
    return top;
  }

  Rgb Sky(const Direction& d) const
  {
    const float up = Clamp01(d.mZ);
    const Rgb horizon{0.62f, 0.70f, 0.78f}, zenith{0.16f, 0.30f, 0.62f};
    const Rgb sky = Mix(horizon, zenith, 1.0f - (1.0f - up) * (1.0f - up));
    // Clouds on a plane above: directions near the horizon see it from far off, so they thin out.
    const float reach = 1.6f / (d.mZ + 0.15f);
    const float cloud = Fractal(d.mX * reach, d.mY * reach, 4);
    const float cover = SmoothStep(0.47f, 0.70f, cloud) * Clamp01(d.mZ * 6.0f);
    const Rgb shade{0.52f, 0.55f, 0.60f}, lit{0.93f, 0.93f, 0.95f};
    return Mix(sky, Mix(shade, lit, Clamp01((cloud - 0.47f) * 3.0f)), cover);
  }

  Rgb Land(const Direction& d, float across, float rise, float horizon) const
  {
    const Rgb haze{0.34f, 0.42f, 0.44f}, grass{0.07f, 0.14f, 0.04f}, soil{0.10f, 0.08f, 0.05f};
    // Hill tops lie far off and fade into the haze; the slopes come nearer as they fall.
    const float nearness = Clamp01((horizon - rise) * 8.0f);
    const float x = d.mX / std::max(across, 1e-4f), y = d.mY / std::max(across, 1e-4f);
    const float patches = 0.75f + 0.5f * Fractal(x * 9.0f + 40.0f, y * 9.0f + rise * 30.0f, 3);
    Rgb hills = Mix(haze, grass, nearness);
    hills = {hills.mRed * patches, hills.mGreen * patches, hills.mBlue * patches};
    return Mix(soil, hills, Clamp01(1.0f + d.mZ * 2.5f));
  }

  // Smooth value noise, 0 to 1, of `octaves` halving layers.
  float Fractal(float x, float y, int octaves) const
  {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave)
    {
      sum += weight * Noise(x, y, uint32_t(octave));
      total += weight;
      weight *= 0.5f;
      x *= 2.0f;
      y *= 2.0f;
    }
    return sum / total;
  }

  float Noise(float x, float y, uint32_t octave) const
  {
    const float cellX = std::floor(x), cellY = std::floor(y);
    const float tx = x - cellX, ty = y - cellY;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const auto ix = uint32_t(int32_t(cellX)), iy = uint32_t(int32_t(cellY));
    const float top = Lattice(ix, iy, octave) + (Lattice(ix + 1, iy, octave) - Lattice(ix, iy, octave)) * sx;
    const float bottom =
      Lattice(ix, iy + 1, octave) + (Lattice(ix + 1, iy + 1, octave) - Lattice(ix, iy + 1, octave)) * sx;
    return top + (bottom - top) * sy;
  }

  float Lattice(uint32_t x, uint32_t y, uint32_t octave) const
  {
    uint32_t h = x * 73856093u ^ y * 19349663u ^ octave * 83492791u ^ mNoiseSeed * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xFFFFu) / 65535.0f;
  }

  std::array<Ridge, 4> mRidges{Ridge{3.0f}, Ridge{5.0f}, Ridge{8.0f}, Ridge{13.0f}};
  uint32_t mNoiseSeed = 0;
};

// Six square faces of linear light, each `mSize` texels along an edge, rows top first.
struct CubeLevel
{
  int mSize = 0;
  std::array<std::vector<Rgb>, 6> mFaces;
};

CubeLevel PaintScene(const CloudyHills& scene, int size)
{
  CubeLevel level{size, {}};
  for (int face = 0; face < 6; ++face)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        level.mFaces[size_t(face)].push_back(
          scene.Radiance(FaceDirection(face, TexelMiddle(x, size), TexelMiddle(y, size))));
  return level;
}

// Each texel the mean of the four it covers.
CubeLevel Halve(const CubeLevel& level)
{
  const int size = std::max(level.mSize / 2, 1);
  CubeLevel half{size, {}};
  for (int face = 0; face < 6; ++face)
  {
    const std::vector<Rgb>& source = level.mFaces[size_t(face)];
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
      {
        Rgb sum;
        for (int corner = 0; corner < 4; ++corner)
        {
          const int sx = std::min(2 * x + (corner & 1), level.mSize - 1);
          const int sy = std::min(2 * y + (corner >> 1), level.mSize - 1);
          const Rgb& texel = source[size_t(sy * level.mSize + sx)];
          sum = {sum.mRed + texel.mRed, sum.mGreen + texel.mGreen, sum.mBlue + texel.mBlue};
        }
        half.mFaces[size_t(face)].push_back({sum.mRed * 0.25f, sum.mGreen * 0.25f, sum.mBlue * 0.25f});
      }
  }
  return half;
}

// For each direction, the cosine-weighted mean over the whole source cube (what a white surface
// facing that way reflects), each source texel weighted by the solid angle it covers.
CubeLevel Irradiance(const CubeLevel& source, int size)
{
  struct Sample
  {
    Direction mDirection;
    Rgb mLight;
  };
  std::vector<Sample> samples;
  for (int face = 0; face < 6; ++face)
    for (int y = 0; y < source.mSize; ++y)
      for (int x = 0; x < source.mSize; ++x)
      {
        const float u = TexelMiddle(x, source.mSize), v = TexelMiddle(y, source.mSize);
        const float spread = 1.0f + u * u + v * v;
        const float solidAngle = 4.0f / float(source.mSize * source.mSize) / (spread * std::sqrt(spread));
        const Rgb& light = source.mFaces[size_t(face)][size_t(y * source.mSize + x)];
        samples.push_back({FaceDirection(face, u, v),
                           {light.mRed * solidAngle, light.mGreen * solidAngle, light.mBlue * solidAngle}});
      }
  CubeLevel result{size, {}};
  const float inversePi = 0.31830989f;
  for (int face = 0; face < 6; ++face)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
      {
        const Direction n = FaceDirection(face, TexelMiddle(x, size), TexelMiddle(y, size));
        Rgb sum;
        for (const Sample& sample : samples)
        {
          const float facing = n.mX * sample.mDirection.mX + n.mY * sample.mDirection.mY + n.mZ * sample.mDirection.mZ;
          if (facing > 0.0f)
            sum = {sum.mRed + sample.mLight.mRed * facing, sum.mGreen + sample.mLight.mGreen * facing,
                   sum.mBlue + sample.mLight.mBlue * facing};
        }
        result.mFaces[size_t(face)].push_back({sum.mRed * inversePi, sum.mGreen * inversePi, sum.mBlue * inversePi});
      }
  return result;
}

uint8_t SrgbByte(float linear)
{
  const float c = Clamp01(linear);
  const float encoded = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return uint8_t(std::lround(encoded * 255.0f));
}

// An uncompressed B8G8R8A8 cube DDS: every face with all the given levels, largest first.
std::vector<uint8_t> CubeFile(const std::vector<CubeLevel>& levels)
{
  const auto size = uint32_t(levels.front().mSize);
  std::vector<uint8_t> bytes = BgraDdsHeader({size, size, 0, uint32_t(levels.size()), true});
  for (size_t face = 0; face < 6; ++face)
    for (const CubeLevel& level : levels)
      for (const Rgb& texel : level.mFaces[face])
        bytes.insert(bytes.end(), {SrgbByte(texel.mBlue), SrgbByte(texel.mGreen), SrgbByte(texel.mRed), 255});
  return bytes;
}
} // namespace

int EnvironmentCubePainter::PaintAll(const std::string& folder)
{
  const CloudyHills scene(20261216u);
  // Painted at twice the size and halved, so the hills' outline is smooth.
  std::vector<CubeLevel> chain{Halve(PaintScene(scene, 2 * kEnvironmentSize))};
  while (int(chain.size()) < kEnvironmentLevels)
    chain.push_back(Halve(chain.back()));
  const CubeLevel* source = &chain.front();
  for (const CubeLevel& level : chain)
    if (level.mSize >= kIrradianceSize)
      source = &level;
  if (!WriteContentFile(folder + "CloudyHillsCubemap2.dds", CubeFile(chain)) ||
      !WriteContentFile(folder + "IrradianceCube.dds", CubeFile({Irradiance(*source, kIrradianceSize)})))
    return -1;
  return 0;
}
