// Particles of a busy fight on the client.
//
// ParticleManager::Update over 100 continuous systems that keep about 200 particles each alive
// (20,000 in all), with drag, acceleration, cones and camera-facing quads: every frame moves and
// ages every particle, emits the frame's share and rebuilds every quad. Reports the 95th percentile
// of a frame in the thread's processor time (target: under 1 ms) and the vertex bytes per live
// particle (96: four 24-byte vertices).

#include "BenchClock.h"
#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Render/VertexBatch.h"
#include "Client/Render/VertexBufferPool.h"

#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kSystems = 100;
constexpr uint32_t kParticles = 200;
constexpr float kFrame = 1.0f / 60.0f;

void AddSystems()
{
  for (int s = 0; s < kSystems; ++s)
  {
    auto* system = new ParticleSystem();
    system->mOneShot = false;
    system->mParticleCount = kParticles;
    system->mPosition = Fpt3(float(s % 10) * 5.0f, float(s / 10) * 5.0f, 0.0f);
    system->mAccel = Fpt3(0.0f, 0.0f, 2.0f);
    system->mDrag = 0.5f;
    system->mConeProjector = s % 2 == 0;
    system->mConeAngle = 30.0f;
    system->mSpeedRandomness = 4.0f;
    system->mDirectional = s % 3 == 0;
    system->mStrech = system->mDirectional;
    system->AddKey(255, 200, 100, 255, 0.5f, 0.0f);
    system->AddKey(128, 128, 128, 128, 1.0f, 0.5f);
    system->AddKey(64, 64, 64, 0, 2.0f, 1.0f);
    system->Initialize();
    // The manager keeps its own reference.
    system->Release();
  }
}

void BM_UpdateParticles(benchmark::State& state)
{
  VertexBufferPool pool;
  gVertexBufferPool = &pool;
  ParticleManager manager;
  gParticleManager = &manager;
  AddSystems();
  Matrix camera;
  camera.LookAtDir(Fpt3(1.0f, 0.3f, -0.2f), Fpt3(0.0f, 0.0f, 1.0f));
  camera.mPos = Fpt3(-20.0f, -20.0f, 10.0f);
  const Matrix view = Matrix::InvertRigid(camera);
  // Two seconds of frames: every system is at its steady count.
  for (int frame = 0; frame < 120; ++frame)
    manager.Update(kFrame, camera, view);
  std::vector<double> frames;
  for (auto _ : state)
  {
    const double start = ThreadMs();
    manager.Update(kFrame, camera, view);
    frames.push_back(ThreadMs() - start);
    benchmark::DoNotOptimize(manager.LiveParticles());
  }
  size_t vertexBytes = 0;
  for (const ParticleSystem* system : manager.Systems())
    vertexBytes += system->Batch()->mVertexCount * sizeof(float) * 6;
  state.counters["particles"] = double(manager.LiveParticles());
  state.counters["vertex_bytes_per_particle"] = double(vertexBytes) / double(manager.LiveParticles());
  state.counters["p95_ms"] = Percentile95(frames);
  manager.Release();
  gParticleManager = nullptr;
  gVertexBufferPool = nullptr;
}
BENCHMARK(BM_UpdateParticles)->Iterations(2000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
