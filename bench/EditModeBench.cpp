// The terrain edit mode's preview rebuilt after a change of its size: a box of 3 voxels, the
// usual tool, and a sphere of 64, the largest. Each frame that follows a change builds the whole
// preview mesh again (shape cells, neighbourhoods, face masks, faces). Reports the 95th
// percentile of a rebuild in the thread's processor time (targets: under 0.5 ms for the box,
// under 15 ms for the sphere) and the faces made.

#include "BenchClock.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Render/VertexBufferPool.h"

#include <vector>

#include <benchmark/benchmark.h>

namespace
{
void RebuildPreview(benchmark::State& state, bool sphere, int sizeSteps)
{
  InputManager input;
  VertexBufferPool pool;
  LocalPlayer player;
  TerrainEditMode mode(player, input, pool);
  if (sphere)
    mode.ChangeEditType();
  for (int i = 0; i < sizeSteps; ++i)
    mode.IncreaseEditSize();
  std::vector<double> rebuilds;
  for (auto _ : state)
  {
    mode.DecreaseEditSize();
    mode.IncreaseEditSize();
    const double start = ThreadMs();
    mode.Update();
    rebuilds.push_back(ThreadMs() - start);
    benchmark::DoNotOptimize(mode.PreviewIndexCount());
  }
  state.counters["size"] = double(mode.EditSize());
  state.counters["faces"] = double(mode.PreviewIndexCount() / 6);
  state.counters["p95_ms"] = Percentile95(rebuilds);
}

void BM_PreviewBoxOfThree(benchmark::State& state)
{
  RebuildPreview(state, false, 0);
}
BENCHMARK(BM_PreviewBoxOfThree)->Iterations(2000)->Unit(benchmark::kMillisecond);

// From 3 to 64 in steps of 0.2.
void BM_PreviewSphereOfSixtyFour(benchmark::State& state)
{
  RebuildPreview(state, true, 305);
}
BENCHMARK(BM_PreviewSphereOfSixtyFour)->Iterations(50)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
