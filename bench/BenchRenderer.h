#pragma once
// Graphics on a small window of the display (run the benchmark under xvfb-run), with the start-up
// and shared shaders in a program folder of its own (VOSTREL_BENCH_HOME when set, kept), the
// renderer's managers in their globals. One per benchmark process: TheBenchRenderer().

#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>

class BenchRenderer
{
public:
  // A window of that size in pixels.
  BenchRenderer(int width, int height)
  {
    const char* home = std::getenv("VOSTREL_BENCH_HOME");
    mOwnHome = home == nullptr;
    mHome = home ? std::filesystem::path(home)
                 : std::filesystem::temp_directory_path() / ("vostrel-bench." + std::to_string(::getpid()));
    std::filesystem::path shaders = mHome / "data" / "startup" / "Shaders";
    std::filesystem::create_directories(shaders);
    for (const char* tree : {"startup", "shared"})
      std::filesystem::copy(std::filesystem::path(VOSTREL_SOURCE_DIR) / "data" / tree / "Shaders", shaders,
                            std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    if (mOwnHome)
      ::setenv("MESA_SHADER_CACHE_DIR", (mHome / "mesa").c_str(), 1);
    ErrorLog::Open((mHome / "Bench.log").string());
    FileSystem::Initialize(FileSystem::eClient, mHome.string() + "/");
    mSettings.SetFloat("Z Near", 0.5f);
    mSettings.SetFloat("Z Far", 1000.0f);
    mSettings.SetFloat("FOV", 60.0f);
    mSettings.SetInt("MultiSample", 1);
    mSettings.SetFloat("Viewing Range", 500.0f);
    mSettings.SetInt("Anisotropic Filtering", 4);
    if (!mWindow.Create("Vostrel", width, height, false, true))
      std::abort();
    gGraphics = &mGraphics;
    gInputLayoutCache = &mLayouts;
    gVertexBufferPool = &mPool;
    gSamplerStates = &mSamplers;
    if (mGraphics.Initialize(width, height, mWindow, false, mSettings) != 0 || mSamplers.Create(mSettings) != 0 ||
        mGraphics.InitShaders() != 0)
      std::abort();
  }
  ~BenchRenderer()
  {
    mLayouts.Release();
    mGraphics.Shutdown();
    mWindow.Destroy();
    FileSystem::Shutdown();
    ErrorLog::Close();
    if (mOwnHome)
      std::filesystem::remove_all(mHome);
  }

  Graphics& GetGraphics() { return mGraphics; }
  const std::filesystem::path& Home() const { return mHome; }

private:
  bool mOwnHome = true;
  std::filesystem::path mHome;
  SettingsFile mSettings;
  NativeWindow mWindow;
  Graphics mGraphics;
  InputLayoutCache mLayouts;
  VertexBufferPool mPool;
  SamplerStates mSamplers;
};

// The window size counts on the first call only.
inline BenchRenderer& TheBenchRenderer(int width = 128, int height = 128)
{
  static BenchRenderer renderer(width, height);
  return renderer;
}

// What a processor-time figure of drawing includes, for the benchmark's label. On Mesa's software
// renderer the draw calls transform and bin every triangle on the calling thread and wait for the
// rasterizer at each change of target: work a graphics card does off the processor. With
// GALLIUM_NOOP=1 Mesa runs its whole GL front end but drops the drawing, which leaves the
// program's own processor time and the driver's.
inline std::string DrawingTimeLabel()
{
  // The values Mesa reads as yes.
  const char* noop = std::getenv("GALLIUM_NOOP");
  for (const char* yes : {"1", "y", "yes", "t", "true"})
    if (noop != nullptr && ::strcasecmp(noop, yes) == 0)
      return "no-op driver: the program's own processor time";
  return "software renderer: includes its vertex and binning work";
}

