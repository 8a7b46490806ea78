#pragma once
// Splits the parts flagged with mSplitByAlpha in two: the triangles whose texture coordinates
// cover a texel of alpha below 250 go to an alpha part with the part's alpha shader type, the
// rest stay in the opaque part. The texture is the part's DDS file, found in the folder of the
// job's output file. The tool runs on one thread.

#include <array>
#include <cstdint>
#include <vector>

#include "Tekkel/Convert/ModelData.h"

namespace AlphaSplit
{
// Texels of alpha below this count as transparent.
constexpr uint8_t kOpaqueAlpha = 250;

// Runs the pass over all parts of the job.
void SplitByAlpha(ModelData& data);

// True when the triangle of these texture coordinates (either winding) covers, edges included,
// a texel of the width x height alpha plane whose alpha is below kOpaqueAlpha. Coordinates
// outside [0, 1) reach only the texels of the image; coordinates that are not finite numbers,
// an empty image and an empty plane answer false.
bool TriangleTouchesAlpha(const std::array<std::array<float, 2>, 3>& uvs, uint32_t width, uint32_t height,
                          const std::vector<uint8_t>& alpha);
} // namespace AlphaSplit
