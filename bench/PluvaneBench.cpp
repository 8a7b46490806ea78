// The erosion tool's simulation on Mesa's software renderer (run under a display, such as
// xvfb-run):
// - one step (water and erosion passes over the whole map) at 512 x 512;
// - all 6,001 steps at 256 x 256, the whole run the tool makes of a map that size.
// Each step is finished by the driver before the clock stops. The step at 512 x 512 is held to at
// most 4 times the fill anchor at 512 x 512 (one full-screen pass of six trilinear taps of a
// 64-cubed volume) timed in the same run.

#include "FillAnchor.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/VertexBufferPool.h"
#include "Pluvane/Graphics/Graphics.h"
#include "Pluvane/Graphics/TextureManager.h"
#include "Pluvane/Inputs/InputMaps.h"
#include "Pluvane/Simulation/ErosionSimulator.h"
#include "Pluvane/Simulation/RainSchedule.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
// The tool's graphics on a small window and a simulator of one map size, in a folder of its own
// with the shipped shaders and the default island as input.
class ErosionRig
{
public:
  explicit ErosionRig(int mapSize)
    : mHome(std::filesystem::temp_directory_path() /
            ("vostrel-pluvane-bench." + std::to_string(::getpid()) + "." + std::to_string(mapSize)))
  {
    std::filesystem::create_directories(mHome / "Data");
    std::filesystem::copy(std::filesystem::path(VOSTREL_SOURCE_DIR) / "data" / "pluvane" / "Data" / "Shaders",
                          mHome / "Data" / "Shaders");
    Pluvane::InputMaps inputs;
    inputs.MakeIsland(mapSize, mapSize);
    inputs.Write((mHome / "Data" / "Textures").string() + "/");
    ErrorLog::Open((mHome / "PluvaneBench.log").string());
    mSettings.SetInt("MapWidth", mapSize);
    mSettings.SetInt("MapHeight", mapSize);
    mSettings.SetFloat("SeaLevel", 0.2f);
    mSettings.SetFloat("HeightMapScale", 40.0f);
    mSettings.SetInt("MultiSample", 1);
    int width = 128;
    int height = 128;
    const std::string folder = mHome.string() + "/";
    mReady = mWindow.Create("Engine", width, height, false, false) &&
             mGraphics.Initialize(mWindow, width, height, mSettings, folder, mLayouts) == 0 &&
             mGraphics.CreateSamplers() == 0;
    mTextures = std::make_unique<Pluvane::TextureManager>(folder);
    Restart();
  }
  ~ErosionRig()
  {
    mSimulator.reset();
    mLayouts.Release();
    mGraphics.Shutdown();
    mWindow.Destroy();
    ErrorLog::Close();
    std::error_code ignored;
    std::filesystem::remove_all(mHome, ignored);
  }

  // A new simulator at step 0, its geometry uploaded.
  void Restart()
  {
    if (!mReady)
      return;
    mSimulator.reset();
    mSimulator = std::make_unique<Pluvane::ErosionSimulator>(mGraphics, mPool, *mTextures, mSettings,
                                                             mHome.string() + "/");
    mReady = mSimulator->Initialize() == 0 && mPool.Upload() == 0;
  }

  bool Ready() const { return mReady; }
  Pluvane::ErosionSimulator& Simulator() { return *mSimulator; }

private:
  std::filesystem::path mHome;
  SettingsFile mSettings;
  NativeWindow mWindow;
  Pluvane::Graphics mGraphics;
  InputLayoutCache mLayouts;
  VertexBufferPool mPool;
  std::unique_ptr<Pluvane::TextureManager> mTextures;
  std::unique_ptr<Pluvane::ErosionSimulator> mSimulator;
  bool mReady = false;
};

void BM_ErosionStep512(benchmark::State& state)
{
  ErosionRig rig(512);
  if (!rig.Ready())
  {
    state.SkipWithError("no graphics device (run under a display)");
    return;
  }
  FillAnchor anchor(512, 512);
  if (!anchor.Ready())
  {
    state.SkipWithError("the fill anchor could not be made");
    return;
  }
  // Step 0 also fills the targets from the inputs: time the steps after it.
  rig.Simulator().Step();
  glFinish();
  double steps = 0.0;
  double anchors = 0.0;
  for (auto _ : state)
  {
    if (rig.Simulator().StepNumber() >= Pluvane::kFinalStep)
    {
      state.PauseTiming();
      rig.Restart();
      rig.Simulator().Step();
      glFinish();
      state.ResumeTiming();
    }
    auto start = std::chrono::steady_clock::now();
    rig.Simulator().Step();
    glFinish();
    steps += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    anchor.Pass();
    anchors += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gDevice->ResetState();
    state.ResumeTiming();
  }
  state.counters["anchor_ms"] = anchors * 1e3 / double(state.iterations());
  state.counters["ratio"] = steps / anchors;
}
BENCHMARK(BM_ErosionStep512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllSteps256(benchmark::State& state)
{
  ErosionRig rig(256);
  if (!rig.Ready())
  {
    state.SkipWithError("no graphics device (run under a display)");
    return;
  }
  for (auto _ : state)
  {
    state.PauseTiming();
    rig.Restart();
    state.ResumeTiming();
    for (uint32_t step = 0; step <= Pluvane::kFinalStep; ++step)
      rig.Simulator().Step();
    glFinish();
  }
}
BENCHMARK(BM_AllSteps256)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
} // namespace

BENCHMARK_MAIN();
