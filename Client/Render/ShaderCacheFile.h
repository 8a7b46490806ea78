#pragma once
// The compiled-shader cache "data\cache\CompiledShaders.dat": a uint32 count, then per shader its
// file, digest, entry and profile as NUL-terminated strings, a uint32 define count with the
// defines' names and values, a compiled byte, a uint32 size and that many bytes of the driver's
// binary; little-endian, no header. Main thread (the buffers come from the general pool).

#include "Client/Render/CompiledShader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ShaderCacheFile
{
public:
  // The records of a whole file, each checked against the bytes that remain. False, with the
  // reason and shaders empty, for a file that is damaged anywhere.
  static bool Read(std::span<const uint8_t> bytes, std::vector<std::unique_ptr<CompiledShader>>& shaders,
                   std::string& reason);
  // The file of the shaders that hold a binary, in list order.
  static std::vector<uint8_t> Write(const std::vector<std::unique_ptr<CompiledShader>>& shaders);
};
