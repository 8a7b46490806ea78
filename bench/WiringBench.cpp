// The power wires of a busy base on the client.
//
// WiringManager::Calc over 200 wires of 10 points each, all within the drawing range around the
// camera, with the hover test of the wiring edit mode on: every frame rebuilds every ribbon and
// joint from the paths, tests the camera ray against every quad and refills the cable batch.
// Reports the 95th percentile of a frame in the thread's processor time (target: under 1 ms).

#include "BenchClock.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Render/VertexBufferPool.h"

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWires = 200;
constexpr int kPoints = 10;

// Wires hanging in a ring of posts around the camera, out to 100 units, each zigzagging up and
// down its posts.
void AddWires(WiringManager& wiring)
{
  for (int w = 0; w < kWires; ++w)
  {
    ObjectMessages::WirePacket wire;
    wire.mID = w + 1;
    const float angle = float(w) * 0.0314159f;
    const float radius = 10.0f + float(w % 9) * 10.0f;
    for (int p = 0; p < kPoints; ++p)
    {
      const float along = angle + float(p) * 0.05f;
      wire.mPoints.push_back(
        Fpt3(radius * std::cos(along), radius * std::sin(along), 2.0f + float((p + w) % 3)));
    }
    wiring.ReceiveWire(wire);
  }
}

void BM_RebuildAndHoverWires(benchmark::State& state)
{
  VertexBufferPool pool;
  WiringManager wiring(pool);
  AddWires(wiring);
  WiringManager::View view;
  view.mCamera = Fpt3(0, 0, 3);
  view.mFloraRange = 200.0f;
  view.mMapRange = 500.0f;
  std::vector<double> frames;
  int frame = 0;
  for (auto _ : state)
  {
    // The camera turns a little each frame, so the crosshair crosses wires and empty air.
    const float turn = float(frame++) * 0.01f;
    view.mDirection = Fpt3(std::cos(turn), std::sin(turn), -0.02f);
    const double start = ThreadMs();
    wiring.Calc(view, true);
    frames.push_back(ThreadMs() - start);
    benchmark::DoNotOptimize(wiring.Batch().QuadCount());
  }
  state.counters["quads"] = double(wiring.Batch().QuadCount());
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(BM_RebuildAndHoverWires)->Iterations(2000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
