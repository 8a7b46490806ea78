// The sky's passes on Mesa's software renderer (run under a display, such as xvfb-run) at
// 1280 x 720, against the fill anchor (one full-screen pass of six trilinear taps of a 64-cubed
// volume at the same size) timed in the same run, both with LP_NUM_THREADS=1 (the program runs its
// benchmarks in a process of its own with it set):
// - the cloud layer at "Cloud Resolution" 2 against the same layer at 1 (target: at most 0.5);
// - the water pass, the water plane to the horizon, the clouds at resolution 1 and the grass at
//   its shipped range of 60 (in its transparency pass) over default ground meshed 512 units
//   around a camera with a viewing range of 500, and the grass pass alone (target: at most 1
//   times the anchor);
// - a transparency pass with one small quad: clearing both transparency targets and compositing
//   them over the back buffer (no target: reported as a ratio to the anchor), and an empty pass;
// - the grass of the default ground's render chunk with the most grass triangles made (target:
//   under 2 ms).

#include "BenchRenderer.h"
#include "BenchTerrain.h"
#include "BenchTerrainMeshing.h"
#include "FillAnchor.h"
#include "LlvmpipeThreadRuns.h"
#include "RasterizerClock.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/TextureManager.h"
#include "Client/Sky/Clouds.h"
#include "Client/Sky/Grass.h"
#include "Client/Sky/OITRenderer.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sky/Skydome.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Terrain/VoxelToVertexJob.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/Threads/WorkerThread.h"
#include "Client/World/PhysicsWorld.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/MaterialManager.h"
#include "tests/Support/CameraPlacement.h"
#include "tests/Support/StartupContent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The shaders compile on workers: this many warm-up frames give them time.
constexpr auto kWarmUp = std::chrono::seconds(5);

double Seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The shipped grass range.
constexpr float kGrassRange = 60.0f;

// The default ground's materials by id (DefaultGround): its soils, 10 and 11, are the grasses.
void AddDefaultGroundMaterials(MaterialManager& materials)
{
  const char* names[] = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Slate",
                         "Dirt", "Sand", "Clay", "Grass", "Sparse Grass"};
  for (const char* name : names)
  {
    auto* material = new MaterialData();
    material->mEditorName = name;
    materials.AddMaterial(material);
  }
}

// The managers the sky reads, in their globals while the benchmark runs.
struct SkyBench
{
  SkyBench()
      : graphics(TheBenchRenderer(kWidth, kHeight).GetGraphics())
      , scene(*gVertexBufferPool, settings)
      , grass(settings)
  {
    LinkStartupContent(TheBenchRenderer(kWidth, kHeight).Home());
    gTextureManager = &textures;
    gLightManager = &lights;
    gSkyScene = &scene;
    AddDefaultGroundMaterials(materials);
    gMaterials = &materials;
    settings.SetFloat("Viewing Range Grass", kGrassRange);
    PlaceCamera(graphics, Fpt3(0.0f, 0.0f, 40.0f), Fpt3(1.0f, 0.3f, -0.1f));
    graphics.mViewingRange = graphics.mServerViewRange = 500.0f;
    graphics.mViewingRangeSquared = graphics.mServerViewRangeSquared = 500.0f * 500.0f;
  }
  ~SkyBench()
  {
    grass.Release();
    gMaterials = nullptr;
    scene.Release();
    lights.Release();
    textures.Release();
    gSkyScene = nullptr;
    gLightManager = nullptr;
    gTextureManager = nullptr;
  }

  // A new sky with the clouds at that resolution and new grass, the world quads uploaded, noon.
  bool Start(int cloudResolution)
  {
    settings.SetInt("Cloud Resolution", cloudResolution);
    if (lights.Initialize() < 0 || scene.StartGame() < 0 || grass.Initialize() < 0 || gVertexBufferPool->Upload() < 0)
      return false;
    gSkydome->SetTimeOfDay(0.25f);
    gSkydome->Update(0.0f, 1200.0f, &lights);
    return true;
  }

  // Runs the pass for the warm-up time, then returns its seconds for one more run, finished.
  static double Time(const std::function<void()>& pass)
  {
    const auto start = std::chrono::steady_clock::now();
    pass();
    glFinish();
    return Seconds(std::chrono::steady_clock::now() - start);
  }
  void WarmUp(const std::function<void()>& pass)
  {
    const auto until = std::chrono::steady_clock::now() + kWarmUp;
    while (std::chrono::steady_clock::now() < until)
      Time(pass);
  }

  Graphics& graphics;
  SettingsFile settings;
  TextureManager textures;
  LightManager lights;
  SkyScene scene;
  MaterialManager materials;
  Grass grass;
};

void ClearScene(Graphics& graphics)
{
  graphics.BeginScene(0.0f, 0.0f, 0.0f, 0.0f);
  graphics.SetRasterState(0);
  graphics.SetDepthState(0);
}

void BM_CloudsAtHalfAgainstFullResolution(benchmark::State& state)
{
  SkyBench bench;
  std::unique_ptr<Clouds> clouds[2];
  const auto pass = [&](Clouds& layer) {
    ClearScene(bench.graphics);
    bench.graphics.SetBlendState(0);
    bench.graphics.SetDepthState(1);
    bench.graphics.SetRasterState(1);
    layer.Render(gSkydome->SkyRotation(), 100.0f);
  };
  if (!bench.Start(1))
  {
    state.SkipWithError("the sky could not be made");
    return;
  }
  for (int resolution : {1, 2})
  {
    clouds[resolution - 1] = std::make_unique<Clouds>(*gVertexBufferPool, bench.graphics.mZFar);
    if (clouds[resolution - 1]->Initialize(resolution, kWidth, kHeight, bench.textures) < 0)
    {
      state.SkipWithError("the clouds could not be made");
      return;
    }
  }
  gVertexBufferPool->Upload();
  bench.WarmUp([&] { pass(*clouds[0]); pass(*clouds[1]); });
  double full = 0.0, half = 0.0, fullRaster = 0.0, halfRaster = 0.0;
  for (auto _ : state)
  {
    double raster = RasterizerMs();
    const double fullSeconds = SkyBench::Time([&] { pass(*clouds[0]); });
    fullRaster += RasterizerMs() - raster;
    raster = RasterizerMs();
    const double halfSeconds = SkyBench::Time([&] { pass(*clouds[1]); });
    halfRaster += RasterizerMs() - raster;
    state.SetIterationTime(fullSeconds + halfSeconds);
    full += fullSeconds;
    half += halfSeconds;
  }
  const double count = double(state.iterations());
  state.counters["full_ms"] = full * 1e3 / count;
  state.counters["half_ms"] = half * 1e3 / count;
  state.counters["ratio"] = half / full;
  state.counters["rasterizer_cpu_ratio"] = fullRaster > 0.0 ? halfRaster / fullRaster : 0.0;
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
}
BENCHMARK(BM_CloudsAtHalfAgainstFullResolution)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SkyPassesAgainstFillAnchor(benchmark::State& state)
{
  SkyBench bench;
  PhysicsWorld::InstallAllocator();
  std::unique_ptr<VoxelOctree> tree = MakeDefaultGroundTree(Ipt3(-256, -256, -32), Ipt3(240, 240, 16));
  gVoxelOctree = tree.get();
  MeshEverything(*tree);
  FillAnchor anchor(kWidth, kHeight);
  if (!bench.Start(1) || !gOITRenderer || !anchor.Ready())
  {
    state.SkipWithError("the sky, its transparency renderer or the fill anchor could not be made");
    return;
  }
  gDevice->ResetState();
  VoxelRender render(bench.settings);
  render.CreateRenderTargets();
  gVoxelRender = &render;
  const auto terrain = [&] {
    ClearScene(bench.graphics);
    render.Render();
  };
  const Fpt3 camera = bench.graphics.mCamera.mPos;
  // The grass of the chunks in its range, made once.
  bench.grass.Update(0.0f, camera);
  const auto sky = [&] {
    render.RenderWater();
    bench.scene.Render();
  };
  // The grass in its transparency pass, as the frame draws it.
  const auto grass = [&] {
    bench.graphics.SetBlendState(0);
    gOITRenderer->ClearTargets();
    gOITRenderer->BeginPass();
    bench.grass.Render(camera);
    gOITRenderer->Composite();
  };
  bench.WarmUp([&] { terrain(); sky(); grass(); });
  anchor.Pass();
  gDevice->ResetState();
  double passes = 0.0, grassPasses = 0.0, anchors = 0.0;
  for (auto _ : state)
  {
    terrain();
    glFinish();
    const double skySeconds = SkyBench::Time(sky);
    const double grassSeconds = SkyBench::Time(grass);
    state.SetIterationTime(skySeconds + grassSeconds);
    passes += skySeconds + grassSeconds;
    grassPasses += grassSeconds;
    const auto start = std::chrono::steady_clock::now();
    anchor.Pass();
    anchors += Seconds(std::chrono::steady_clock::now() - start);
    gDevice->ResetState();
  }
  const double count = double(state.iterations());
  state.counters["sky_ms"] = passes * 1e3 / count;
  state.counters["grass_ms"] = grassPasses * 1e3 / count;
  state.counters["anchor_ms"] = anchors * 1e3 / count;
  state.counters["ratio"] = passes / anchors;
  state.counters["grass_ratio"] = grassPasses / anchors;
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
  render.Release();
  gVoxelRender = nullptr;
  gVoxelOctree = nullptr;
}
BENCHMARK(BM_SkyPassesAgainstFillAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A transparency pass with one small quad drawn into the targets (their clears and the
// full-screen composite), as in every frame that draws something transparent; beside it an
// empty pass after another, as in frames without transparent draws.
void BM_TransparencyCompositeAgainstFillAnchor(benchmark::State& state)
{
  SkyBench bench;
  FillAnchor anchor(kWidth, kHeight);
  if (!bench.Start(1) || !gOITRenderer || !anchor.Ready())
  {
    state.SkipWithError("the transparency renderer or the fill anchor could not be made");
    return;
  }
  SpriteBatch quad(*gVertexBufferPool);
  const uint32_t drawn = quad.AppendColoredQuad(860.0f, 480.0f, 200.0f, 120.0f, 0x80FFFFFFu, 0.0f, 0.0f, 1.0f, 1.0f);
  gVertexBufferPool->Upload();
  gDevice->ResetState();
  Graphics& graphics = bench.graphics;
  const auto pass = [&](bool draw) {
    gOITRenderer->ClearTargets();
    gOITRenderer->BeginPass();
    if (draw)
    {
      graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
      quad.DrawQuad(drawn);
    }
    gOITRenderer->Composite();
  };
  bench.WarmUp([&] { pass(true); });
  anchor.Pass();
  gDevice->ResetState();
  double passes = 0.0, emptyPasses = 0.0, anchors = 0.0;
  for (auto _ : state)
  {
    // Each timed pass follows one of its kind: a pass after a drawn pass clears the targets, an
    // empty pass after an empty pass finds them clear.
    ClearScene(graphics);
    pass(true);
    glFinish();
    const double seconds = SkyBench::Time([&] { pass(true); });
    state.SetIterationTime(seconds);
    passes += seconds;
    pass(false);
    glFinish();
    emptyPasses += SkyBench::Time([&] { pass(false); });
    const auto start = std::chrono::steady_clock::now();
    anchor.Pass();
    anchors += Seconds(std::chrono::steady_clock::now() - start);
    gDevice->ResetState();
  }
  const double count = double(state.iterations());
  state.counters["pass_ms"] = passes * 1e3 / count;
  state.counters["empty_pass_ms"] = emptyPasses * 1e3 / count;
  state.counters["anchor_ms"] = anchors * 1e3 / count;
  state.counters["ratio"] = passes / anchors;
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
}
BENCHMARK(BM_TransparencyCompositeAgainstFillAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_GrassForOneRenderChunk(benchmark::State& state)
{
  SkyBench bench;
  PhysicsWorld::InstallAllocator();
  std::unique_ptr<VoxelOctree> tree = MakeDefaultGroundTree(Ipt3(-128, -128, -32), Ipt3(112, 112, 16));
  MeshEverything(*tree);
  if (!bench.Start(1))
  {
    state.SkipWithError("the grass could not be made");
    return;
  }
  std::vector<VoxelOcttreeBranch*> chunks;
  tree->CollectLevel(chunks, VoxelOcttreeBranch::kRenderChunkLevel);
  MergedChunkMesh* densest = nullptr;
  for (VoxelOcttreeBranch* chunk : chunks)
  {
    if (!chunk->mMesh)
      continue;
    bench.grass.GenerateForMesh(*chunk->mMesh);
    if (!densest || chunk->mMesh->mGrass.mIndexCount > densest->mGrass.mIndexCount)
      densest = chunk->mMesh.get();
  }
  if (!densest || densest->mGrass.mIndexCount == 0)
  {
    state.SkipWithError("no render chunk grows grass");
    return;
  }
  for (auto _ : state)
    bench.grass.GenerateForMesh(*densest);
  state.counters["tufts"] = double(densest->mGrass.mIndexCount / 18);
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
}
BENCHMARK(BM_GrassForOneRenderChunk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
  return RunPerLlvmpipeThreads(argc, argv, {1});
}
