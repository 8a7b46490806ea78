#pragma once
// Expands BC1 blocks into 8-bit RGBA texels, as a graphics device reads them: a software renderer
// decodes every block again at every texture tap, so the terrain's array is kept expanded there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace BlockDecoder
{
// The texels of one BC1 level of width x height (rows of width x 4 bytes); false, with `rgba`
// untouched, when `bytes` holds fewer blocks than the level needs.
bool DecodeBC1(const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);
} // namespace BlockDecoder
