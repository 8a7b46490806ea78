#pragma once
// Square block-compressed DDS files with a full mip chain, made from a picture of floats: BC1
// ("DXT1") for colour and BC5 ("ATI2") for the two channels of a normal map. Each level is the
// one above averaged two by two (colour in linear light, normals as directions) and compressed in
// 4 x 4 blocks; the same picture always gives the same bytes.

#include <cstdint>
#include <vector>

namespace BlockTexture
{
// `srgb`: red, green, blue (0 to 1, sRGB) per texel, row by row, `size` x `size`.
std::vector<uint8_t> ColourFile(std::vector<float> srgb, uint32_t size);

// `slopes`: the x and y of a unit surface normal (-1 to 1) per texel; z is what remains.
std::vector<uint8_t> NormalFile(std::vector<float> slopes, uint32_t size);
} // namespace BlockTexture
