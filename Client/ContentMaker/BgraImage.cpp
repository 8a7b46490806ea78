/*
 * Paints shapes into a premultiplied pixel buffer and saves it as a DDS file. The shape methods
 * work out which pixels they touch and how much of each is covered, then hand every pixel to
 * Blend, which does the clipping, the premultiplying and the mixing. Later shapes therefore lie
 * over earlier ones, and the order of calls decides the picture. SetGrey alone overwrites a pixel
 * without mixing.
 */
#include "Client/ContentMaker/BgraImage.h"

#include "Client/ContentMaker/ContentFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// Triangle tests 4 x 4 points in a pixel, so its coverage moves in steps of 1/16.
constexpr int kSamples = 4; // per axis, for edge coverage

float Clamp01(float value)
{
  return std::clamp(value, 0.0f, 1.0f);
}

// Twice the signed area of the triangle a, b, p: its sign tells the side of the line from a to b
// on which p lies, and 0 means on the line.
float Cross(float ax, float ay, float bx, float by, float px, float py)
{
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Projects the point onto the segment and limits t to the ends, which is what gives Line its round
// ends. A segment of no length counts as its start point, avoiding a division by zero.
float SegmentDistance(float px, float py, float x0, float y0, float x1, float y1)
{
  float dx = x1 - x0;
  float dy = y1 - y0;
  float length = dx * dx + dy * dy;
  float t = length > 0.0f ? Clamp01(((px - x0) * dx + (py - y0) * dy) / length) : 0.0f;
  float ex = x0 + t * dx - px;
  float ey = y0 + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}
} // namespace

// All bytes start at 0, which is fully transparent. The sizes are widened before multiplying so
// that the product is not formed in int.
BgraImage::BgraImage(int width, int height)
    : mWidth(width)
    , mHeight(height)
    , mPixels(size_t(width) * size_t(height) * 4, 0)
{
}

// Pixels outside the picture are ignored, so callers may pass any position. Half-covered opaque
// white over an empty pixel gives a = 0.5 and 127.5 in each channel, stored as 128. With colours
// in 0 to 1 no colour byte exceeds its alpha, which the cursor writer relies on when it divides by
// alpha.
void BgraImage::Blend(int x, int y, const Colour& colour, float coverage)
{
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
    return;
  float a = Clamp01(colour.mAlpha * coverage);
  uint8_t* p = &mPixels[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
  const float source[4] = {colour.mBlue * a, colour.mGreen * a, colour.mRed * a, a};
  for (int c = 0; c < 4; ++c)
  {
    float value = source[c] * 255.0f + float(p[c]) * (1.0f - a);
    p[c] = uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f)));
  }
}

// Four equal bytes are white at an alpha of value / 255 in premultiplied form. What was there
// before is lost.
void BgraImage::SetGrey(int x, int y, uint8_t value)
{
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
    return;
  uint8_t* p = &mPixels[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
  p[0] = p[1] = p[2] = p[3] = value;
}

void BgraImage::Fill(int x, int y, int width, int height, const Colour& colour)
{
  for (int j = y; j < y + height; ++j)
    for (int i = x; i < x + width; ++i)
      Blend(i, j, colour);
}

void BgraImage::VerticalGradient(int x, int y, int width, int height, const Colour& top, const Colour& bottom)
{
  for (int j = 0; j < height; ++j)
  {
    // Dividing by height - 1 makes the last row exactly the bottom colour. A single row takes the
    // top colour, avoiding a division by zero.
    float t = height > 1 ? float(j) / float(height - 1) : 0.0f;
    Colour row{top.mRed + (bottom.mRed - top.mRed) * t, top.mGreen + (bottom.mGreen - top.mGreen) * t,
               top.mBlue + (bottom.mBlue - top.mBlue) * t, top.mAlpha + (bottom.mAlpha - top.mAlpha) * t};
    Fill(x, y + j, width, 1, row);
  }
}

// For frames at least two pixels each way the four strips share no pixel, so a translucent colour
// is not laid twice at the corners. The top right and bottom left corners are light.
void BgraImage::Bevel(int x, int y, int width, int height, const Colour& light, const Colour& dark)
{
  Fill(x, y, width, 1, light);
  Fill(x, y + 1, 1, height - 1, light);
  Fill(x + 1, y + height - 1, width - 1, 1, dark);
  Fill(x + width - 1, y + 1, 1, height - 2, dark);
}

void BgraImage::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, const Colour& colour)
{
  float area = Cross(x0, y0, x1, y1, x2, y2);
  if (area == 0.0f)
    return;
  // The sign of the area turns the three edge tests around for the other winding, so the corners
  // may come in either order.
  float sign = area > 0.0f ? 1.0f : -1.0f;
  int left = std::max(0, int(std::floor(std::min({x0, x1, x2}))));
  int right = std::min(mWidth - 1, int(std::ceil(std::max({x0, x1, x2}))));
  int top = std::max(0, int(std::floor(std::min({y0, y1, y2}))));
  int bottom = std::min(mHeight - 1, int(std::ceil(std::max({y0, y1, y2}))));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
    {
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
        {
          // Sample points sit at 0.125, 0.375, 0.625 and 0.875 of the pixel. Eight of the sixteen
          // inside gives a coverage of 0.5.
          float px = float(x) + (float(sx) + 0.5f) / kSamples;
          float py = float(y) + (float(sy) + 0.5f) / kSamples;
          if (sign * Cross(x0, y0, x1, y1, px, py) >= 0.0f && sign * Cross(x1, y1, x2, y2, px, py) >= 0.0f &&
              sign * Cross(x2, y2, x0, y0, px, py) >= 0.0f)
            ++inside;
        }
      if (inside > 0)
        Blend(x, y, colour, float(inside) / float(kSamples * kSamples));
    }
}

void BgraImage::Line(float x0, float y0, float x1, float y1, float thickness, const Colour& colour)
{
  float half = thickness * 0.5f;
  int left = std::max(0, int(std::floor(std::min(x0, x1) - half)));
  int right = std::min(mWidth - 1, int(std::ceil(std::max(x0, x1) + half)));
  int top = std::max(0, int(std::floor(std::min(y0, y1) - half)));
  int bottom = std::min(mHeight - 1, int(std::ceil(std::max(y0, y1) + half)));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
    {
      float distance = SegmentDistance(float(x) + 0.5f, float(y) + 0.5f, x0, y0, x1, y1);
      // Coverage falls from 1 to 0 over one pixel centred on the edge. With thickness 2 a pixel
      // centre 0.5 from the segment is full, one at 1.0 gets half and one at 1.5 nothing.
      float coverage = Clamp01(half - distance + 0.5f);
      if (coverage > 0.0f)
        Blend(x, y, colour, coverage);
    }
}

void BgraImage::Ring(float cx, float cy, float inner, float outer, const Colour& colour)
{
  int left = std::max(0, int(std::floor(cx - outer - 1)));
  int right = std::min(mWidth - 1, int(std::ceil(cx + outer + 1)));
  int top = std::max(0, int(std::floor(cy - outer - 1)));
  int bottom = std::min(mHeight - 1, int(std::ceil(cy + outer + 1)));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
    {
      float dx = float(x) + 0.5f - cx;
      float dy = float(y) + 0.5f - cy;
      float distance = std::sqrt(dx * dx + dy * dy);
      // The outer and inner edges each fade over one pixel and their coverages multiply. A disc
      // skips the inner factor, which would otherwise leave a pixel centred on the middle at half
      // coverage.
      float coverage = Clamp01(outer - distance + 0.5f) * (inner > 0.0f ? Clamp01(distance - inner + 0.5f) : 1.0f);
      if (coverage > 0.0f)
        Blend(x, y, colour, coverage);
    }
}

bool BgraImage::WriteDDS(const std::string& path) const
{
  // The 124 header bytes after the magic as 32-bit fields: element i lands at file byte 4 + 4 * i.
  // They are copied as they lie in memory, so the host must be little-endian.
  uint32_t header[31] = {};
  header[0] = 124;
  header[1] = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000; // caps, height, width, pitch, pixel format
  header[2] = uint32_t(mHeight);
  header[3] = uint32_t(mWidth);
  header[4] = uint32_t(mWidth) * 4;
  header[18] = 32;
  header[19] = 0x1 | 0x40; // alpha, RGB
  header[21] = 32;
  header[22] = 0x00ff0000;
  header[23] = 0x0000ff00;
  header[24] = 0x000000ff;
  header[25] = 0xff000000;
  header[26] = 0x1000; // texture
  const auto* headerBytes = reinterpret_cast<const uint8_t*>(header);
  std::vector<uint8_t> bytes = {'D', 'D', 'S', ' '};
  bytes.reserve(4 + sizeof(header) + mPixels.size());
  bytes.insert(bytes.end(), headerBytes, headerBytes + sizeof(header));
  bytes.insert(bytes.end(), mPixels.begin(), mPixels.end());
  return WriteContentFile(path, bytes);
}
