#pragma once
// A picture of premultiplied B8G8R8A8 pixels that the content maker paints and writes as a
// one-level DDS file. Painting clips to the picture; coverage values outside 0 to 1 are limited.

#include <cstdint>
#include <string>
#include <vector>

struct Colour
{
  float mRed = 0.0f; // 0 to 1, straight (not premultiplied)
  float mGreen = 0.0f;
  float mBlue = 0.0f;
  float mAlpha = 1.0f;
};

class BgraImage
{
public:
  BgraImage(int width, int height);

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

  // Lays the colour over the pixel with the given coverage (source over, premultiplied).
  void Blend(int x, int y, const Colour& colour, float coverage = 1.0f);
  void Fill(int x, int y, int width, int height, const Colour& colour);
  // Top colour at row y, bottom colour at row y + height - 1.
  void VerticalGradient(int x, int y, int width, int height, const Colour& top, const Colour& bottom);
  // A one-pixel frame: light on the top and left edges, dark on the bottom and right.
  void Bevel(int x, int y, int width, int height, const Colour& light, const Colour& dark);
  // Anti-aliased filled triangle.
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, const Colour& colour);
  // Anti-aliased line of the given thickness with round ends.
  void Line(float x0, float y0, float x1, float y1, float thickness, const Colour& colour);
  // Anti-aliased filled ring between the two radii (inner 0: a disc).
  void Ring(float cx, float cy, float inner, float outer, const Colour& colour);
  // Writes the raw premultiplied byte of a pixel's four channels (white text pages).
  void SetGrey(int x, int y, uint8_t value);

  // The picture as a DDS file; false, with a line on standard error, when it cannot be written.
  bool WriteDDS(const std::string& path) const;
  // B, G, R, A per pixel (premultiplied), row 0 at the top.
  const std::vector<uint8_t>& Pixels() const { return mPixels; }

private:
  int mWidth;
  int mHeight;
  std::vector<uint8_t> mPixels; // B, G, R, A per pixel, row 0 at the top
};
