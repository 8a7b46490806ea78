#pragma once
// One shader of the client: a GLSL source file compiled for one entry point, profile and list of
// defines, as a separable program of the graphics layer, with the driver's binary of it kept for
// the shader cache. Vertex shaders compile when first requested; pixel shaders when first bound,
// on a worker thread, and until then draws run without a pixel shader.
//
// Threads: the main thread owns it, except that between its queueing and ShaderJob::Finish a
// worker compiles it (Compile writes mBytecode, mShader and nothing else) while the main thread
// reads only the flags.

#include "Client/Render/ShaderDefine.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ShaderManager;

class CompiledShader
{
public:
  // Shader sources larger than this are refused.
  static constexpr uintmax_t kMaxSourceBytes = 1 << 20;

  // The compiler's text with the definitions after the #version line, in list order, then the
  // entry point renamed to main, then a #line that keeps the file's line numbers.
  static std::string PrepareSource(const std::string& source, const std::string& entry,
                                   const std::vector<ShaderDefine>& defines);

  // Reads the source from mPath and compiles it: mShader and mBytecode on success; on failure
  // the log says why ("Failed to open shader: ", "Error compiling shader: ") and both stay
  // empty. Nothing when already compiled. The calling thread needs a device context.
  void Compile();
  // The shader object from mBytecode when Compile did not leave one. False when the driver
  // refuses the binary (another driver or version). Main thread.
  bool CreateShaderObject();
  // Binds the shader for the next draws, or queues its compile the first time; see the header.
  void BindShader();

  GfxStage Stage() const { return mPixel ? ePixelStage : eVertexStage; }

  std::string mFile; // the source name as requested, "Shaders\Cloud.vs"
  std::string mEntry;
  std::string mProfile; // with its feature-level suffix: vs_5_0
  std::string mHash;    // digest text of the source when first requested
  std::vector<ShaderDefine> mDefines;
  std::vector<uint8_t> mBytecode; // the driver's binary; empty until compiled or when it keeps none
  GfxPtr<GfxShader> mShader;
  bool mCompiled = false;
  bool mQueued = false;
  bool mPixel = false;
  // The resolved source file, set when the shader is requested; compiles read it.
  std::string mPath;
  ShaderManager* mManager = nullptr; // queues the compile of a pixel shader

  // Compiles run so far in this process, on any thread: a start from a complete cache runs none.
  static std::atomic<uint32_t> sCompileCount;
};
