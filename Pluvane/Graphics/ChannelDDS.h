#pragma once
// The erosion tool's output files: one channel of a float render texture as a DDS image of one
// 32-bit float channel, each value (texel channel + offset) x scale, row 0 first. The 128-byte
// header is the one the server's map reader expects. Main thread.

#include <cstdint>
#include <span>
#include <string>

class RenderTexture;

namespace Pluvane
{
// A file of one float a texel: header, then width x height little-endian floats, row 0 first.
std::string FloatDDSBytes(std::span<const float> values, uint32_t width, uint32_t height);

// The whole file: header, then width x height little-endian floats. rgba holds the texels as
// four floats each, row by row; a channel outside 0 to 3 reads as 0.
std::string ChannelDDSBytes(std::span<const float> rgba, uint32_t width, uint32_t height, float scale, float offset,
                            int channel);

// Reads the texture back and writes the file whole (a temporary file renamed over the old one).
// 0, or -1 with a log line naming the file when the read-back or the write failed; a failed
// write leaves an existing file as it was.
int SaveChannelDDS(RenderTexture& texture, const std::string& fileName, float scale, float offset, int channel);
} // namespace Pluvane
