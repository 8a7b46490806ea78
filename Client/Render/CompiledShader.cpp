/*
 * Turns a shader source file into a device shader. Compile reads the file, has PrepareSource add
 * the defines and the entry point, and keeps both the shader and the driver's binary;
 * CreateShaderObject rebuilds the shader from such a binary without compiling. BindShader queues a
 * compile when none was started. Compile leaves mCompiled and mQueued alone, since the main thread
 * reads them while a worker compiles.
 */
#include "Client/Render/CompiledShader.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

std::atomic<uint32_t> CompiledShader::sCompileCount{0};

namespace
{
// The source's bytes; false when the file cannot be read or is larger than the cap.
bool ReadSource(const std::string& path, std::string& source)
{
  // The error_code form reports a missing file as a result and not as an exception. Checking the
  // size first keeps an oversized file out of memory.
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  if (error)
    return false;
  if (size > CompiledShader::kMaxSourceBytes)
  {
    LOG_ERROR("Shader source " + path + " is larger than " + std::to_string(CompiledShader::kMaxSourceBytes) +
              " bytes");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bool(in) || in.eof();
}
} // namespace

std::string CompiledShader::PrepareSource(const std::string& source, const std::string& entry,
                                          const std::vector<ShaderDefine>& defines)
{
  // After the #version line, which must come first; without one the text goes first and the
  // compiler reports the missing version.
  size_t insertAt = 0;
  int lineAfter = 1;
  size_t version = source.find("#version");
  if (version != std::string::npos)
  {
    size_t end = source.find('\n', version);
    insertAt = end == std::string::npos ? source.size() : end + 1;
    lineAfter = int(std::count(source.begin(), source.begin() + long(insertAt), '\n')) + 1;
  }
  // When #version is the last line and has no line break, one is added, or the first #define would
  // run on into it.
  std::string added = insertAt == source.size() && insertAt > 0 && source.back() != '\n' ? "\n" : "";
  for (const ShaderDefine& define : defines)
    added += "#define " + define.mName + " " + define.mValue + "\n";
  // GLSL starts at main, so a macro renames the entry function in the preprocessor.
  if (!entry.empty() && entry != "main")
    added += "#define " + entry + " main\n";
  added += "#line " + std::to_string(lineAfter) + "\n";
  std::string text = source;
  text.insert(insertAt, added);
  return text;
}

void CompiledShader::Compile()
{
  if (mCompiled)
    return;
  // Counted before the file is opened, so failed attempts count too.
  ++sCompileCount;
  std::string source;
  if (mPath.empty() || !ReadSource(mPath, source))
  {
    LOG_ERROR("Failed to open shader: " + mFile);
    return;
  }
  std::string errors;
  GfxPtr<GfxShader> shader;
  if (gDevice->CompileShader(Stage(), PrepareSource(source, mEntry, mDefines), shader, errors) < 0)
  {
    ShaderManager::OutputShaderErrorMessage(errors, *this);
    return;
  }
  gDevice->ShaderBinary(*shader, mBytecode);
  mShader = std::move(shader);
}

bool CompiledShader::CreateShaderObject()
{
  // An empty binary also returns true, so success does not promise that mShader is set.
  if (mShader || mBytecode.empty())
    return true;
  return gDevice->LoadShaderBinary(Stage(), mBytecode, mShader) == 0;
}

// A pixel shader that is not ready is replaced by none, so that the draw does not run with the
// previous one. A vertex shader that is not ready leaves the earlier binding in place and is only
// logged.
void CompiledShader::BindShader()
{
  if (!mCompiled && !mQueued)
    mManager->QueueCompile(*this);
  if (mCompiled)
  {
    if (mPixel)
      gDevice->SetPixelShader(mShader.get());
    else
      gDevice->SetVertexShader(mShader.get());
  }
  else if (mPixel)
    gDevice->SetPixelShader(nullptr);
  else
    LOG_DETAIL("Tried to bind invalid vertex shader");
}
