/*
 * Finds or creates compiled shaders, runs their compiles and keeps the cache file up to date.
 * GetShader looks a shader up by its full key and adds it when nothing matches; a vertex shader
 * compiles on the spot, while a compile given to QueueCompile runs as a ShaderJob and comes back
 * through CompileFinished. The workers share only the gate and the shader they compile; the list
 * itself belongs to the main thread. LoadCache fills that list, and SaveCache writes it out once
 * no shader in it is queued.
 */
#include "Client/Render/ShaderManager.h"

#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderCacheFile.h"
#include "Client/Render/ShaderJob.h"
#include "Client/Render/ShaderJobGate.h"
#include "Client/Threads/ThreadPool.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace
{
constexpr const char* kCacheName = "CompiledShaders.dat";
} // namespace

ShaderManager::ShaderManager()
    : mGate(std::make_shared<ShaderJobGate>())
{
}

ShaderManager::~ShaderManager()
{
  // Must come before the members are destroyed, because jobs hold references to shaders in
  // mShaders. A job still queued keeps the gate alive through its shared_ptr and finds it closed.
  mGate->Close();
}

std::string ShaderManager::ProfileSuffix(int featureLevel)
{
  // Tested from the highest level down, so a device gets the best suffix it reaches: at level 10.1
  // "vs" becomes "vs_4_1".
  if (featureLevel >= eFeatureLevel11_0)
    return "_5_0";
  if (featureLevel >= eFeatureLevel10_1)
    return "_4_1";
  if (featureLevel >= eFeatureLevel10_0)
    return "_4_0";
  return "";
}

void AddFeatureLevelDefine(std::vector<ShaderDefine>& defines)
{
  int level = gDevice->FeatureLevel();
  if (level >= eFeatureLevel11_0)
    defines.push_back({"FEATURELEVEL", "110"});
  else if (level >= eFeatureLevel10_1)
    defines.push_back({"FEATURELEVEL", "101"});
  else if (level >= eFeatureLevel10_0)
    defines.push_back({"FEATURELEVEL", "100"});
}

std::string ShaderManager::CachePath()
{
  return FileSystem::FolderPath(FileSystem::eCacheFolder) + kCacheName;
}

CompiledShader* ShaderManager::GetShader(const std::string& file, const std::string& entry, const std::string& profile,
                                         const std::vector<ShaderDefine>& defines, InputLayoutEntry** layoutEntry,
                                         bool packColor)
{
  // The suffixed profile is part of the key, so a binary cached at a feature level with another
  // suffix is not picked up.
  CompiledShader* shader = FindOrAddShader(file, entry, profile + ProfileSuffix(gDevice->FeatureLevel()), defines);
  // A pixel shader may be returned uncompiled, and layoutEntry is left unwritten for it.
  if (shader->mPixel)
    return shader;
  if (!shader->mCompiled)
  {
    // A cached binary the driver refused: compile it now, as a newly requested vertex shader.
    shader->Compile();
    shader->mCompiled = true;
  }
  if (layoutEntry != nullptr)
  {
    // Without a shader object there are no inputs to build a layout from. The shader stays in the
    // list even though the caller gets null.
    if (!shader->mShader)
      return nullptr;
    if (gInputLayoutCache->CreateFromShader(*shader->mShader, *layoutEntry, packColor) < 0)
      return nullptr;
  }
  return shader;
}

CompiledShader* ShaderManager::FindOrAddShader(const std::string& file, const std::string& entry,
                                               const std::string& profile, const std::vector<ShaderDefine>& defines)
{
  std::string lowered = ToLower(file);
  std::string path = lowered;
  FileSystem::ResolvePath(path);
  std::string hash;
  // The digest is taken from the source as it is now. An edited file therefore no longer matches
  // its cached record and gets a new shader.
  FileSystem::GenerateHashOfFile(path, hash);
  for (const auto& shader : mShaders)
    if (shader->mHash == hash && shader->mEntry == entry && shader->mProfile == profile &&
        shader->mDefines == defines && ToLower(shader->mFile) == lowered)
    {
      // The cache file holds no path, so a shader loaded from it gets its path here.
      shader->mPath = path;
      return shader.get();
    }
  CompiledShader* shader = AddShader(file, entry, profile, defines, hash);
  return shader;
}

CompiledShader* ShaderManager::AddShader(const std::string& file, const std::string& entry, const std::string& profile,
                                         const std::vector<ShaderDefine>& defines, const std::string& hash)
{
  auto shader = std::make_unique<CompiledShader>();
  shader->mFile = file;
  shader->mEntry = entry;
  shader->mProfile = profile;
  shader->mDefines = defines;
  shader->mHash = hash;
  shader->mPixel = !profile.empty() && profile[0] == 'p';
  shader->mManager = this;
  shader->mPath = ToLower(file);
  FileSystem::ResolvePath(shader->mPath);
  // A vertex shader is ready, object included, before it joins the list; a pixel shader is added
  // uncompiled.
  if (!shader->mPixel)
  {
    shader->Compile();
    shader->mCompiled = true;
    shader->mQueued = false;
    shader->CreateShaderObject();
  }
  mShaders.push_back(std::move(shader));
  // The list holds pointers, so this address, like the reference in a ShaderJob, stays good when
  // the vector grows.
  return mShaders.back().get();
}

void ShaderManager::QueueCompile(CompiledShader& shader)
{
  // The shader's flag holds SaveCache back; the manager's counter sizes the context reserve below.
  // CompileFinished undoes both, also on the path without a thread pool.
  shader.mQueued = true;
  ++mQueued;
  if (gThreadPool == nullptr)
  {
    shader.Compile();
    CompileFinished(shader);
    return;
  }
  auto job = std::make_unique<ShaderJob>(shader, mGate);
  // Reserves no more contexts than can be in use at once: with a limit of 3, one queued compile
  // asks for 1 and ten ask for 3. This comes before QueueJob because a worker may start the job
  // immediately.
  gDevice->ReserveWorkerContexts(std::min<unsigned>(mQueued, ThreadPool::LongJobLimit(gThreadPool->GetWorkerCount())));
  gThreadPool->QueueJob(std::move(job));
}

void ShaderManager::CompileFinished(CompiledShader& shader)
{
  // Cleared before SaveCache, which would otherwise return because of this very shader. When five
  // compiles are queued together, the first four hand-overs write nothing and the fifth writes the
  // file.
  shader.mQueued = false;
  shader.mCompiled = true;
  --mQueued;
  shader.CreateShaderObject();
  SaveCache();
}

void ShaderManager::OutputShaderErrorMessage(const std::string& message, const CompiledShader& shader)
{
  LOG_ERROR("Error compiling shader: " + shader.mFile);
  LOG_ERROR("Shader Error: " + message);
}

void ShaderManager::LoadCache()
{
  PacketData file;
  std::string path = CachePath();
  if (ReadFileToBuffer(file, path) != 0)
    return;
  std::string reason;
  // Read into a separate list, so a damaged file leaves mShaders as it was.
  std::vector<std::unique_ptr<CompiledShader>> loaded;
  if (!ShaderCacheFile::Read(std::span<const uint8_t>(file.mData.data(), file.mData.size()), loaded, reason))
  {
    LOG_WARNING("Shader cache " + path + " is damaged (" + reason + "); every shader compiles again");
    return;
  }
  for (auto& shader : loaded)
  {
    shader->mManager = this;
    if (shader->mCompiled && !shader->CreateShaderObject())
    {
      LOG_DETAIL("The graphics driver refused the cached binary of " + shader->mFile + " (" + shader->mEntry +
                 "); it compiles again");
      // The record stays in the list so a later request finds it, but without its bytes, which
      // also keeps the refused binary out of the next save.
      shader->mBytecode.clear();
      shader->mCompiled = false;
    }
    mShaders.push_back(std::move(shader));
  }
}

void ShaderManager::SaveCache()
{
  // A worker may be writing a queued shader's binary at this moment, so the list must not be
  // serialised until the last one is handed over.
  if (std::any_of(mShaders.begin(), mShaders.end(), [](const auto& shader) { return shader->mQueued; }))
    return;
  std::vector<uint8_t> bytes = ShaderCacheFile::Write(mShaders);
  std::string path = CachePath();
  // Taking an error code keeps create_directories from throwing when the folder cannot be made.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
