#pragma once
// The default avatar's texture is a palette: one row of plain colour cells, one per kind of
// surface. The avatar's mesh maps each box into the middle of its cell and the texture painter
// paints the cells, both from this one list. One row makes the mapping the same whichever way up
// a reader takes the texture's v.

#include "Client/ContentMaker/BgraImage.h"

namespace AvatarPalette
{
enum Cell : int
{
  eSkin,
  eShirt,
  eTrousers,
  eBoots,
  eHair,
  eBelt,
  eCellCount
};

constexpr int kCellPixels = 16;
// Cells the texture has room for: a power of two at least eCellCount.
constexpr int kColumns = 8;
static_assert(eCellCount <= kColumns);

constexpr Colour kColours[eCellCount] = {
  {0.87f, 0.68f, 0.55f, 1.0f}, // skin
  {0.25f, 0.42f, 0.6f, 1.0f},  // shirt
  {0.35f, 0.3f, 0.22f, 1.0f},  // trousers
  {0.16f, 0.12f, 0.1f, 1.0f},  // boots
  {0.3f, 0.2f, 0.12f, 1.0f},   // hair
  {0.55f, 0.4f, 0.2f, 1.0f},   // belt
};

// The texture coordinates of the middle half of a cell, as (u0, v0, u1, v1).
struct Window
{
  float mU0, mV0, mU1, mV1;
};
constexpr Window WindowOf(Cell cell)
{
  const float side = 1.0f / kColumns;
  const float u = float(cell) * side;
  return {u + side / 4, 0.25f, u + side * 3 / 4, 0.75f};
}
} // namespace AvatarPalette
