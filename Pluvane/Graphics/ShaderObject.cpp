/*
 * Turns shader source files into a bindable set of shaders, an input layout and constant buffers.
 * Initialize must succeed first: it compiles the vertex shader, derives the layout from it,
 * compiles the pixel entries in the given order and then makes the blocks. Setters change the CPU
 * copy and send it to the buffer at once, while Activate binds the buffer objects themselves. A
 * value may therefore be set before or after Activate, as long as it precedes the draw that needs
 * it.
 */
#include "Pluvane/Graphics/ShaderObject.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Files/ContentPath.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Matrix.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Pluvane
{
namespace
{
// The file's text; false when it cannot be read or is larger than a shader source may be.
bool ReadSource(const std::string& programFolder, const std::string& name, std::string& source)
{
  std::string path;
  if (ResolveContentPath(programFolder, name, path) != eContentFound)
    return false;
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  // The size is checked before reading, so an oversized file never reaches memory.
  if (error || size > CompiledShader::kMaxSourceBytes)
    return false;
  std::ifstream in(path, std::ios::binary);
  source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Binary mode keeps line endings as stored, so the byte count can be compared with the size on
  // disk; a short read fails here.
  return !in.bad() && source.size() == size;
}
} // namespace

int ShaderObject::LoadShader(const std::string& programFolder, const ShaderFile& file, GfxStage stage,
                             GfxPtr<GfxShader>& shader)
{
  const std::string name = std::string("Data\\Shaders\\") + file.mFile;
  std::string source;
  if (!ReadSource(programFolder, name, source))
  {
    LOG_ERROR("Failed to open vertex shader: " + name);
    return -1;
  }
  std::string errors;
  if (gDevice->CompileShader(stage, CompiledShader::PrepareSource(source, file.mEntry, {}), shader, errors) < 0)
  {
    LOG_ERROR(std::string("Error compiling shader.") + file.mFile);
    LOG_ERROR("Shader Error: " + errors);
    return -1;
  }
  return 0;
}

int ShaderObject::Initialize(const std::string& programFolder, ShaderFile vertex, std::span<const ShaderFile> pixels,
                             uint32_t vertexConstantBytes, uint32_t pixelConstantBytes, InputLayoutCache& layouts)
{
  if (int result = LoadShader(programFolder, vertex, eVertexStage, mVertexShader); result < 0)
    return result;
  // Needs the compiled vertex shader, so it cannot move above that step. The first failure returns
  // its code and leaves the parts already made in place.
  if (int result = layouts.CreateFromShader(*mVertexShader, mLayout, false); result < 0)
    return result;
  mPixelShaders.resize(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i)
    if (int result = LoadShader(programFolder, pixels[i], ePixelStage, mPixelShaders[i]); result < 0)
      return result;
  if (int result = CreateBlock(mVertexBlock, vertexConstantBytes); result < 0)
    return result;
  return CreateBlock(mPixelBlock, pixelConstantBytes);
}

int ShaderObject::CreateBlock(ConstantBlock& block, uint32_t bytes)
{
  // A zero-sized block keeps empty data and a null buffer, which turns the later setter copies and
  // Upload into no-ops.
  if (bytes == 0)
    return 0;
  block.mData.assign(bytes, 0);
  return CreateConstantBuffer(bytes, block.mBuffer);
}

void ShaderObject::Activate(uint32_t pixelEntry, GfxSampler* sampler) const
{
  gDevice->SetInputLayout(mLayout ? mLayout->mLayout.get() : nullptr);
  gDevice->SetVertexShader(mVertexShader.get());
  // The entry is the position in the span given to Initialize; one past the end binds no pixel
  // shader.
  gDevice->SetPixelShader(pixelEntry < mPixelShaders.size() ? mPixelShaders[pixelEntry].get() : nullptr);
  gDevice->SetSampler(ePixelStage, 0, sampler);
  gDevice->SetConstantBuffer(eVertexStage, 0, mVertexBlock.mBuffer.get());
  gDevice->SetConstantBuffer(ePixelStage, 0, mPixelBlock.mBuffer.get());
}

void ShaderObject::WriteMatrix(ConstantBlock& block, const Matrix& matrix)
{
  float rows[16];
  matrix.ToFloats(rows);
  float transposed[16];
  // Element (row, column) moves to (column, row): the value at index 3, row 0 column 3, lands at
  // index 12.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      transposed[column * 4 + row] = rows[row * 4 + column];
  // A block under 64 bytes keeps its old contents, and bytes beyond the first 64 are left alone.
  if (block.mData.size() >= sizeof(transposed))
    std::memcpy(block.mData.data(), transposed, sizeof(transposed));
  Upload(block);
}

void ShaderObject::Upload(ConstantBlock& block)
{
  if (block.mBuffer)
    UploadConstantBuffer(block.mBuffer.get(), block.mData.data(), block.mData.size());
}

void ShaderObject::SetVertexMatrix(const Matrix& matrix)
{
  WriteMatrix(mVertexBlock, matrix);
}

void ShaderObject::SetPixelMatrix(const Matrix& matrix)
{
  WriteMatrix(mPixelBlock, matrix);
}

// The pixel setters all write from byte 0 of the same block, so a later call overwrites what an
// earlier one put there.
void ShaderObject::SetPixelFloats(float x, float y)
{
  const float values[2] = {x, y};
  if (mPixelBlock.mData.size() >= sizeof(values))
    std::memcpy(mPixelBlock.mData.data(), values, sizeof(values));
  Upload(mPixelBlock);
}

void ShaderObject::SetPixelUint(uint32_t value)
{
  if (mPixelBlock.mData.size() >= sizeof(value))
    std::memcpy(mPixelBlock.mData.data(), &value, sizeof(value));
  Upload(mPixelBlock);
}
} // namespace Pluvane
