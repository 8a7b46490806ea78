#pragma once
// Every shader of the client, one CompiledShader per source file, entry point, profile, define
// list and source digest, and the cache file "data\cache\CompiledShaders.dat" that spares the
// compiles on later starts. Shader families request their shaders through GetShader while they
// are built (never per frame) and bind them through CompiledShader::BindShader. Owned by
// Graphics: created and loaded at start-up, destroyed first at its shutdown. Main thread.

#include "Client/Render/CompiledShader.h"
#include "Client/Render/ShaderDefine.h"

#include <memory>
#include <string>
#include <vector>

class ShaderJobGate;
struct InputLayoutEntry;

class ShaderManager
{
public:
  ShaderManager();
  // Waits for the compiles running on workers and drops the queued ones, then deletes every
  // shader.
  ~ShaderManager();
  ShaderManager(const ShaderManager&) = delete;
  ShaderManager& operator=(const ShaderManager&) = delete;

  // The shader of that source (a content name such as "Shaders\Boxel.vs"), entry point, profile
  // ("vs" or "ps"; the feature level's suffix is added) and defines. A vertex shader compiles
  // now; when layoutEntry is given it also gets an input layout from its inputs (packColor: a
  // "COLOR" input reads four normalised bytes). Null when the layout cannot be made.
  CompiledShader* GetShader(const std::string& file, const std::string& entry, const std::string& profile,
                            const std::vector<ShaderDefine>& defines, InputLayoutEntry** layoutEntry,
                            bool packColor);
  // The first shader of that file (any letter case), entry, profile, defines and the file's
  // current digest; otherwise a new one.
  CompiledShader* FindOrAddShader(const std::string& file, const std::string& entry, const std::string& profile,
                                  const std::vector<ShaderDefine>& defines);
  CompiledShader* AddShader(const std::string& file, const std::string& entry, const std::string& profile,
                            const std::vector<ShaderDefine>& defines, const std::string& hash);

  // Reads the cache file; a missing file leaves the list empty, a damaged one is dropped with a
  // log line. Binaries the driver refuses compile again when they are next needed.
  void LoadCache();
  // Writes the cache (through a temporary file), unless a compile is still queued.
  void SaveCache();

  // Hands the shader's compile to the worker threads; without a thread pool it compiles now.
  void QueueCompile(CompiledShader& shader);
  // A queued compile has ended (ShaderJob::Finish): the shader is compiled, its object made and
  // the cache saved.
  void CompileFinished(CompiledShader& shader);

  // Logs "Error compiling shader: " + the shader's file and "Shader Error: " + the text.
  static void OutputShaderErrorMessage(const std::string& message, const CompiledShader& shader);

  // "_5_0", "_4_1", "_4_0" or nothing, by the device's feature level.
  static std::string ProfileSuffix(int featureLevel);
  static std::string CachePath();

  const std::vector<std::unique_ptr<CompiledShader>>& Shaders() const { return mShaders; }

private:
  std::vector<std::unique_ptr<CompiledShader>> mShaders;
  std::shared_ptr<ShaderJobGate> mGate;
  unsigned mQueued = 0; // compiles queued and not finished
};

// Appends FEATURELEVEL with "110", "101" or "100" by the device's feature level (nothing below
// 10.0). Shader families call it while they build their define lists.
void AddFeatureLevelDefine(std::vector<ShaderDefine>& defines);
