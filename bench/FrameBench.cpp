// The client frame's hot paths (run under a display, such as xvfb-run, on Mesa's software
// renderer):
// - 10,000 screen quads appended to a SpriteBatch and uploaded through the vertex-buffer pool,
//   against a plain memcpy of the same vertex and index bytes into two buffers of the pool's kind
//   (target: the memcpy takes at least 0.3 of the time);
// - one whole MainLoop::Frame in the front end with nothing to draw, on a small window: the CPU
//   time of the calling thread, less that of the driver's clear and present timed beside it
//   (target: under 0.3 ms).

#include "BenchClock.h"
#include "Client/Engine/MainLoop.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "tests/Support/StartupContent.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kQuads = 10000;
constexpr int kSmallWindow = 64;

double Seconds(std::chrono::steady_clock::duration duration)
{
  return std::chrono::duration<double>(duration).count();
}

// A client program folder below the temporary folder: the shipped settings (a small window, no
// sleeps, any port) and start-up scripts.
class BenchHome
{
public:
  BenchHome()
      : mPath(std::filesystem::temp_directory_path() / ("vostrel-frame-bench." + std::to_string(::getpid())))
  {
    std::filesystem::path data = std::filesystem::path(VOSTREL_SOURCE_DIR) / "data";
    for (const char* name : {"keybinds.as", "fonts.as", "startup/sounds/Sounds.as"})
    {
      std::filesystem::create_directories((mPath / "data" / name).parent_path());
      std::filesystem::copy_file(data / name, mPath / "data" / name);
    }
    LinkStartupContent(mPath);
    SettingsFile settings;
    settings.LoadSettings((data / "Vostrel.cfg").string());
    for (const char* key : {"Sleep time While In Login", "Sleep time", "Sleep time while Lost Focus"})
      settings.SetInt(key, -1);
    settings.SetInt("Screen Width", kSmallWindow);
    settings.SetInt("Screen Height", kSmallWindow);
    settings.SetBool("VSync", false);
    settings.SetInt("Client Outgoing Port", 0);
    settings.SaveSettings((mPath / "Vostrel.cfg").string());
    ::setenv("VOSTREL_HOME", mPath.c_str(), 1);
    ::setenv("VOSTREL_HEADLESS", "1", 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ::setenv("MESA_SHADER_CACHE_DIR", (mPath / "mesa").c_str(), 1);
  }
  ~BenchHome() { std::filesystem::remove_all(mPath); }

private:
  std::filesystem::path mPath;
};

// The whole client started in this process, as the program starts it.
class Client
{
public:
  Client()
  {
    if (mLoop.Initialize() != 0)
      std::abort();
  }
  ~Client() { mLoop.Shutdown(); }
  MainLoop& Loop() { return mLoop; }

private:
  BenchHome mHome;
  MainLoop mLoop;
};

Client& TheClient()
{
  static Client client;
  return client;
}

void AppendQuads(SpriteBatch& batch)
{
  for (int i = 0; i < kQuads; ++i)
  {
    float x = float(i % 100) * 19.2f;
    float y = float(i / 100) * 10.8f;
    batch.AppendColoredQuad(x, y, 19.0f, 10.0f, 0xFF808080u | uint32_t(i), 0.0f, 0.0f, 1.0f, 1.0f);
  }
}
} // namespace

static void BM_SpriteQuadsAgainstMemcpy(benchmark::State& state)
{
  TheClient();
  SpriteBatch batch(*gVertexBufferPool);
  AppendQuads(batch);
  const VertexBatch& quads = batch.Batch();
  size_t vertexBytes = size_t(quads.mVertexCount) * sizeof(SpriteVertex);
  size_t indexBytes = size_t(quads.mIndexCount) * 4;
  std::vector<uint8_t> vertices(quads.mVertices.begin(), quads.mVertices.begin() + vertexBytes);
  std::vector<uint32_t> indices(quads.mIndices.begin(), quads.mIndices.begin() + quads.mIndexCount);
  GfxPtr<GfxBuffer> vertexBuffer, indexBuffer;
  if (gDevice->CreateBuffer({uint32_t(vertexBytes), eUsageDynamic, eBindVertexBuffer}, nullptr, vertexBuffer) < 0 ||
      gDevice->CreateBuffer({uint32_t(indexBytes), eUsageDynamic, eBindIndexBuffer}, nullptr, indexBuffer) < 0)
    std::abort();
  double batchSeconds = 0;
  double copySeconds = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    batch.Clear();
    AppendQuads(batch);
    if (gVertexBufferPool->Upload() != 0)
      std::abort();
    double seconds = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(seconds);
    batchSeconds += seconds;
    start = std::chrono::steady_clock::now();
    std::memcpy(gDevice->MapDiscard(*vertexBuffer), vertices.data(), vertexBytes);
    gDevice->Unmap(*vertexBuffer);
    std::memcpy(gDevice->MapDiscard(*indexBuffer), indices.data(), indexBytes);
    gDevice->Unmap(*indexBuffer);
    copySeconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.SetBytesProcessed(int64_t(vertexBytes + indexBytes) * int64_t(state.iterations()));
  state.counters["batch_us"] = batchSeconds * 1e6 / double(state.iterations());
  state.counters["memcpy_us"] = copySeconds * 1e6 / double(state.iterations());
  state.counters["memcpy_share"] = copySeconds / batchSeconds;
}
BENCHMARK(BM_SpriteQuadsAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The frame's own work is the calling thread's CPU time: on a software renderer the frame also
// waits for the renderer's threads at each flush (a present, a fence, a change of render target;
// the glass draws into its own texture), and that wait is the wall time's larger part. The
// driver's clear and present, timed right after each frame, are taken off. Reported beside it:
// the wall times, and the anchor of one flush (a clear made to run at once by a fence).
static void BM_FrontEndFrameWithNothingToDraw(benchmark::State& state)
{
  MainLoop& loop = TheClient().Loop();
  double frameSeconds = 0;
  double driverSeconds = 0;
  double flushSeconds = 0;
  double frameCpuMs = 0;
  double driverCpuMs = 0;
  for (auto _ : state)
  {
    double cpuStart = ThreadMs();
    auto start = std::chrono::steady_clock::now();
    if (loop.Frame() != 0)
      std::abort();
    double frame = Seconds(std::chrono::steady_clock::now() - start);
    double cpuFramed = ThreadMs();
    start = std::chrono::steady_clock::now();
    gGraphics->BeginScene(0.0f, 0.0f, 0.0f, 1.0f);
    gGraphics->Present();
    double driver = Seconds(std::chrono::steady_clock::now() - start);
    double cpuDriven = ThreadMs();
    start = std::chrono::steady_clock::now();
    gDevice->ClearDepth(*gGraphics->mDepthView, 1.0f);
    GfxPtr<GfxFence> flushed;
    gDevice->InsertFence(flushed);
    flushSeconds += Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(std::max((cpuFramed - cpuStart) - (cpuDriven - cpuFramed), 0.0) / 1e3);
    frameCpuMs += cpuFramed - cpuStart;
    driverCpuMs += cpuDriven - cpuFramed;
    frameSeconds += frame;
    driverSeconds += driver;
  }
  const double count = double(state.iterations());
  state.counters["own_cpu_us"] = (frameCpuMs - driverCpuMs) * 1e3 / count;
  state.counters["frame_cpu_us"] = frameCpuMs * 1e3 / count;
  state.counters["clear_present_cpu_us"] = driverCpuMs * 1e3 / count;
  state.counters["frame_wall_us"] = frameSeconds * 1e6 / count;
  state.counters["clear_present_wall_us"] = driverSeconds * 1e6 / count;
  state.counters["anchor_one_flush_wall_us"] = flushSeconds * 1e6 / count;
}
BENCHMARK(BM_FrontEndFrameWithNothingToDraw)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
