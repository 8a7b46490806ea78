#pragma once
// One of the erosion tool's shader objects: a vertex shader and one or more pixel-shader entries
// compiled from GLSL files under "Data\Shaders\" of the program folder, the vertex layout made
// from the vertex shader's inputs, and at most one constant block per stage (vertex slot 0,
// pixel slot 0), each with a CPU copy that the setters write and upload whole. Matrices are
// uploaded transposed, as the shaders read row vectors. Main thread.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class InputLayoutCache;
struct InputLayoutEntry;
class Matrix;

namespace Pluvane
{
struct ShaderFile
{
  const char* mFile;  // below "Data\Shaders\"
  const char* mEntry; // the function that becomes the shader's main
};

class ShaderObject
{
public:
  // Constant blocks of 0 bytes are not made. 0, or a negative code with the reason logged.
  int Initialize(const std::string& programFolder, ShaderFile vertex, std::span<const ShaderFile> pixels,
                 uint32_t vertexConstantBytes, uint32_t pixelConstantBytes, InputLayoutCache& layouts);

  // Compiles one file's entry for a stage. Logs "Failed to open vertex shader: Data\Shaders\..."
  // when the file cannot be read (for both stages), or "Error compiling shader." and the
  // compiler's text.
  static int LoadShader(const std::string& programFolder, const ShaderFile& file, GfxStage stage,
                        GfxPtr<GfxShader>& shader);

  // Binds the layout, the vertex shader, pixel entry `pixelEntry`, the sampler into pixel sampler
  // slot 0 and the constant blocks.
  void Activate(uint32_t pixelEntry, GfxSampler* sampler) const;

  void SetVertexMatrix(const Matrix& matrix);
  void SetPixelMatrix(const Matrix& matrix);
  // The first two floats of the pixel block.
  void SetPixelFloats(float x, float y);
  // The first 32 bits of the pixel block, as an unsigned integer.
  void SetPixelUint(uint32_t value);

private:
  struct ConstantBlock
  {
    std::vector<uint8_t> mData;
    GfxPtr<GfxBuffer> mBuffer;
  };
  static int CreateBlock(ConstantBlock& block, uint32_t bytes);
  static void WriteMatrix(ConstantBlock& block, const Matrix& matrix);
  static void Upload(ConstantBlock& block);

  GfxPtr<GfxShader> mVertexShader;
  std::vector<GfxPtr<GfxShader>> mPixelShaders;
  InputLayoutEntry* mLayout = nullptr; // owned by the layout list
  ConstantBlock mVertexBlock;
  ConstantBlock mPixelBlock;
};
} // namespace Pluvane
