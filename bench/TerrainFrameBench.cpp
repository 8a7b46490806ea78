// A frame of terrain on Mesa's software renderer (run under a display, such as xvfb-run): the
// terrain renderer's passes at 1280 x 720 over default ground meshed 512 units around a camera
// looking across it with a viewing range of 500, lit by the light manager, finished by the driver.
// Target: at most 2 times the fill anchor (one full-screen pass of six trilinear taps of a
// 64-cubed volume at the same size) timed in the same run, both with LP_NUM_THREADS=1 (the program
// runs its benchmark in a process of its own with it set).

#include "BenchClock.h"
#include "BenchRenderer.h"
#include "BenchTerrain.h"
#include "BenchTerrainMeshing.h"
#include "FillAnchor.h"
#include "FrameStatistics.h"
#include "LlvmpipeThreadRuns.h"
#include "RasterizerClock.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Terrain/VoxelToVertexJob.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/Threads/WorkerThread.h"
#include "Client/World/PhysicsWorld.h"
#include "Platform/Gfx/GfxDevice.h"
#include "tests/Support/CameraPlacement.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Standing above the ground at the origin, looking along +x and a little down, z up.
void PlaceCamera(Graphics& graphics)
{
  ::PlaceCamera(graphics, Fpt3(0.0f, 0.0f, 40.0f), Fpt3(1.0f, 0.3f, -0.25f));
  graphics.mViewingRange = graphics.mServerViewRange = 500.0f;
  graphics.mViewingRangeSquared = graphics.mServerViewRangeSquared = 500.0f * 500.0f;
}

double Seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The share of the back buffer's pixels that the frame drew (the clear leaves alpha 0).
double DrawnShare()
{
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
  if (gDevice->ReadPixels(*gDevice->BackBuffer(), rgba, width, height) < 0 || rgba.empty())
    return 0.0;
  size_t drawn = 0;
  for (size_t i = 3; i < rgba.size(); i += 4)
    drawn += rgba[i] != 0;
  return double(drawn) / double(width * height);
}

void BM_TerrainFrameAgainstFillAnchor(benchmark::State& state)
{
  Graphics& graphics = TheBenchRenderer(kWidth, kHeight).GetGraphics();
  PhysicsWorld::InstallAllocator();
  std::unique_ptr<VoxelOctree> tree = MakeDefaultGroundTree(Ipt3(-256, -256, -32), Ipt3(240, 240, 16));
  gVoxelOctree = tree.get();
  MeshEverything(*tree);
  LightManager lights;
  gLightManager = &lights;
  FillAnchor anchor(kWidth, kHeight);
  if (lights.Initialize() < 0 || !anchor.Ready())
  {
    state.SkipWithError("the light buffers or the fill anchor could not be made");
    return;
  }
  gDevice->ResetState();
  SettingsFile settings;
  VoxelRender render(settings);
  PlaceCamera(graphics);
  auto frame = [&] {
    graphics.BeginScene(0.0f, 0.0f, 0.0f, 0.0f);
    graphics.SetRasterState(0);
    graphics.SetDepthState(0);
    render.Render();
    glFinish();
  };
  // The shaders compile on workers: frames draw nothing until they are ready.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  double drawn = 0.0;
  while (drawn < 0.3 && std::chrono::steady_clock::now() < giveUp)
  {
    frame();
    drawn = DrawnShare();
  }
  state.counters["drawn_share"] = drawn;
  CountFrameWork(frame, kWidth * kHeight, state);
  anchor.Pass();
  gDevice->ResetState();
  double frames = 0.0;
  double anchors = 0.0;
  double frameCpu = 0.0, frameRasterCpu = 0.0, anchorRasterCpu = 0.0;
  for (auto _ : state)
  {
    double cpu = ThreadMs(), raster = RasterizerMs();
    auto start = std::chrono::steady_clock::now();
    frame();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    frameCpu += ThreadMs() - cpu;
    frameRasterCpu += RasterizerMs() - raster;
    state.SetIterationTime(seconds);
    frames += seconds;
    raster = RasterizerMs();
    start = std::chrono::steady_clock::now();
    anchor.Pass();
    anchors += Seconds(std::chrono::steady_clock::now() - start);
    anchorRasterCpu += RasterizerMs() - raster;
    gDevice->ResetState();
  }
  const double count = double(state.iterations());
  state.counters["frame_ms"] = frames * 1e3 / count;
  state.counters["anchor_ms"] = anchors * 1e3 / count;
  state.counters["ratio"] = frames / anchors;
  state.counters["frame_cpu_ms"] = frameCpu / count;
  state.counters["frame_rasterizer_cpu_ms"] = frameRasterCpu / count;
  state.counters["anchor_rasterizer_cpu_ms"] = anchorRasterCpu / count;
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
  gLightManager = nullptr;
  lights.Release();
  gVoxelOctree = nullptr;
}
BENCHMARK(BM_TerrainFrameAgainstFillAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace

int main(int argc, char** argv)
{
  return RunPerLlvmpipeThreads(argc, argv, {1});
}
