/*
 * Turns one channel of a float texture into a DDS file. SaveChannelDDS reads the texels back from
 * the device, ChannelDDSBytes picks the channel and applies offset and scale, and FloatDDSBytes
 * puts the header in front. The two byte builders touch no device or file.
 */
#include "Pluvane/Graphics/ChannelDDS.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/RenderTexture.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstring>
#include <vector>

namespace Pluvane
{
namespace
{
constexpr uint32_t kHeaderWords = 32;
constexpr uint32_t kFloatChannelCode = 114;

// Writes the low byte first by shifting, so the file is little-endian whatever the host's byte
// order. The string must already reach past the word.
void PutWord(std::string& bytes, size_t word, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[word * 4 + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}
} // namespace

std::string FloatDDSBytes(std::span<const float> values, uint32_t width, uint32_t height)
{
  size_t texels = size_t(width) * height;
  std::string bytes(kHeaderWords * 4 + texels * 4, '\0');
  PutWord(bytes, 0, 0x20534444);
  PutWord(bytes, 1, 124);
  PutWord(bytes, 2, 0x81007);
  PutWord(bytes, 3, height);
  PutWord(bytes, 4, width);
  // Bytes in one row: a width of 512 gives 2048.
  PutWord(bytes, 5, width * 4);
  PutWord(bytes, 19, 32);
  PutWord(bytes, 20, 4);
  PutWord(bytes, 21, kFloatChannelCode);
  PutWord(bytes, 27, 0x1000);
  for (size_t i = 0; i < texels; ++i)
  {
    uint32_t word = 0;
    // Values missing from a short span are written as 0, so the file keeps its full size.
    if (i < values.size())
      std::memcpy(&word, &values[i], 4);
    PutWord(bytes, kHeaderWords + i, word);
  }
  return bytes;
}

std::string ChannelDDSBytes(std::span<const float> rgba, uint32_t width, uint32_t height, float scale, float offset,
                            int channel)
{
  std::vector<float> values(size_t(width) * height);
  for (size_t i = 0; i < values.size(); ++i)
  {
    // A texel is read only if all four of its floats are present. Otherwise it counts as 0, but
    // offset and scale still apply: with offset 1 and scale 2 it becomes 2.
    float texel = channel >= 0 && channel < 4 && i * 4 + 3 < rgba.size() ? rgba[i * 4 + size_t(channel)] : 0.0f;
    values[i] = (texel + offset) * scale;
  }
  return FloatDDSBytes(values, width, height);
}

int SaveChannelDDS(RenderTexture& texture, const std::string& fileName, float scale, float offset, int channel)
{
  std::vector<float> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
  // The null test comes first because the read-back dereferences the texture.
  if (!texture.mTexture || gDevice->ReadFloatTexels(*texture.mTexture, rgba, width, height) < 0)
  {
    LOG_ERROR("Could not read back the map for " + fileName);
    return -1;
  }
  if (!WriteFileAtomically(fileName, ChannelDDSBytes(rgba, width, height, scale, offset, channel)))
  {
    LOG_ERROR("Could not write " + fileName);
    return -1;
  }
  return 0;
}
} // namespace Pluvane
