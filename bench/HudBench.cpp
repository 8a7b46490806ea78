// The HUD's per-frame services (run under a display, such as xvfb-run; the fonts come from the
// build's content):
// - Radar::Update with 64 other players (half in the party, half with their beacon on) and 200
//   pulses around the local player, the 95th percentile of a frame (target: under 0.1 ms);
// - FloatingText::Update with 500 labels in front of the camera, each laid out in the floating
//   font, the 95th percentile of a frame (target: under 0.5 ms).
// Both in the calling thread's processor time; the lists are topped up between frames.

#include "BenchClock.h"
#include "BenchGuiWorld.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Windows/FloatingText.h"
#include "Client/Windows/Radar.h"
#include "Shared/Foundation/Matrix.h"

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kPlayers = 64;
constexpr size_t kPulses = 200;
constexpr size_t kLabels = 500;
constexpr float kFrame = 0.016f;

void BM_RadarUpdate(benchmark::State& state)
{
  TheGuiWorld();
  LocalPlayer player;
  player.mPartyId = 3;
  player.SetPosition(Fpt3(500, 500, 40));
  gLocalPlayer = &player;
  EntityManager entities;
  gEntities = &entities;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> around(-400.0f, 400.0f);
  for (int i = 0; i < kPlayers; ++i)
  {
    Entity& other = entities.AddEntity(i + 1, "Player" + std::to_string(i), 0);
    other.mTransform.mPos = player.mPosition + Fpt3(around(random), around(random), 0.0f);
    other.mYaw = around(random) * 0.01f;
    other.mPartyId = i % 2 == 0 ? 3 : 0;
    other.mBeacon = i % 2 == 1;
  }
  Radar radar(*gVertexBufferPool);
  radar.Init();
  std::vector<double> frames;
  for (auto _ : state)
  {
    while (radar.mMarks.size() < kPulses)
      radar.AddPulse(player.mPosition + Fpt3(around(random), around(random), 0.0f), 3.0f);
    player.mYaw += 0.01f;
    const double start = ThreadMs();
    radar.Update(kFrame);
    frames.push_back(ThreadMs() - start);
  }
  state.counters["pulses"] = double(radar.PulseCount());
  state.counters["marks"] = double(radar.PlayerMarkCount());
  state.counters["p95_ms"] = Percentile95(frames);
  gEntities = nullptr;
  gLocalPlayer = nullptr;
}
BENCHMARK(BM_RadarUpdate)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_FloatingTextUpdate(benchmark::State& state)
{
  TheGuiWorld();
  FontManager& fonts = *gFonts;
  fonts.mFloatingFont = fonts.GetFont("DejaVuSans", 24.0f);
  if (fonts.mFloatingFont == nullptr)
  {
    state.SkipWithError("no floating font in the build's content");
    return;
  }
  FloatingText texts;
  const Matrix projection = Matrix::Perspective(std::numbers::pi_v<float> / 3, 16.0f / 9.0f, 0.1f, 1000.0f);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(-30.0f, 30.0f);
  std::uniform_int_distribution<int> amount(1, 999);
  const auto add = [&] {
    texts.Add("+" + std::to_string(amount(random)), Fpt3(across(random), across(random), 60.0f + across(random)),
              Fpt3());
  };
  // Labels of every age, as a steady stream of texts leaves them: a few new ones a frame.
  const int warmUpFrames = int(FloatingText::kLifetime / kFrame);
  for (int frame = 0; frame < warmUpFrames; ++frame)
  {
    for (size_t i = 0; i < kLabels / size_t(warmUpFrames); ++i)
      add();
    texts.Update(kFrame, Matrix(), projection);
  }
  std::vector<double> frames;
  for (auto _ : state)
  {
    while (texts.Labels().size() < kLabels)
      add();
    const double start = ThreadMs();
    texts.Update(kFrame, Matrix(), projection);
    frames.push_back(ThreadMs() - start);
  }
  state.counters["labels"] = double(texts.Labels().size());
  state.counters["quads"] = double(texts.Text().Batch().QuadCount());
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(BM_FloatingTextUpdate)->Iterations(2000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
