// The whole server under players: the real Server with its announce service and 16, 64, 128, then 256
// headless clients with accounts of their own, on a world where a periodic script keeps 100 deer
// (tests/Server/ServerSoak.h). The clients first stand idle (the anchor), then play for
// VOSTREL_BENCH_SECONDS (default 120): they walk, mine and fill, place and take cubes, shoot and
// strike deer and each other, work furnaces, drop ore and pick bags up.
//
// Reported per phase: the median, 95th percentile and largest frame work as the server measured
// it (wall time of the frame's work, so a busy machine shows in it), and messages and bytes a
// second both ways, and frames a second. Targets: a 95th percentile under 5 ms with 16 clients and
// under 10 ms (the frame) with 64; no frame over 250 ms and more than a third of the 100 frames a
// second of the 10 ms frame (with 256 clients too); no long-frame line ("Excessively long frame time"), no error line in
// Server.log, no client dropped; resident memory at the end within 5 % of its value 30 s into
// play. Then every player leaves and, 30 s later, the server's resident memory is read again:
// reported with the memory before the players came and the most it held (target: within 10 % of
// the memory before). The soak's test checks what the server does; these figures of how fast are
// reported here.
//
// The trading case: 64 players play as above and send the item messages at about the server's
// allowance besides (chest transfers, dropped logs, crafting, trades with a partner). Target: a
// 95th percentile under 5 ms. Reported with it: the machine's load average (one minute) when
// measured, the trade invitations sent and those that never reached the partner, and the log lines of
// item messages refused beyond the allowance.

#include "BenchClock.h"
#include "tests/Server/ServerSoak.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace
{
constexpr double kEarlySeconds = 30.0;
// How long after every player has left the server's memory is read again.
constexpr double kSettleSeconds = 30.0;

void Report(benchmark::State& state, const char* prefix, const ServerSoak::Phase& phase)
{
  const std::string name(prefix);
  state.counters[name + "p50_ms"] = phase.Percentile(0.50);
  state.counters[name + "p95_ms"] = phase.Percentile(0.95);
  state.counters[name + "max_ms"] = phase.Largest();
  state.counters[name + "frames"] = double(phase.mWorkMs.size());
  state.counters[name + "frames/s"] = phase.PerSecond(phase.mWorkMs.size());
  state.counters[name + "msgs_in/s"] = phase.PerSecond(phase.mMessagesIn);
  state.counters[name + "bytes_in/s"] = phase.PerSecond(phase.mBytesIn);
  state.counters[name + "msgs_out/s"] = phase.PerSecond(phase.mMessagesOut);
  state.counters[name + "bytes_out/s"] = phase.PerSecond(phase.mBytesOut);
}

// The one-minute load average of the machine.
double LoadAverage()
{
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

void ReportHealth(benchmark::State& state, const ServerSoak::Health& health)
{
  for (size_t i = 0; i < std::min<size_t>(health.mErrors.size(), 10); ++i)
    std::fprintf(stderr, "%s\n", health.mErrors[i].c_str());
  state.counters["long_frames"] = double(health.mLongFrames);
  state.counters["error_lines"] = double(health.mErrors.size());
  state.counters["dropped_clients"] = health.mDroppedClients;
  state.counters["rss_early_MB"] = double(health.mResidentEarlyKB) / 1024.0;
  state.counters["rss_end_MB"] = double(health.mResidentEndKB) / 1024.0;
  state.counters["rss_growth_%"] =
    health.mResidentEarlyKB > 0
      ? 100.0 * double(health.mResidentEndKB - health.mResidentEarlyKB) / double(health.mResidentEarlyKB)
      : 0.0;
}

// The server and its players; false (the benchmark skipped, the reason on stderr) when they did
// not start.
bool Started(benchmark::State& state, ServerSoak& soak, int clients)
{
  testing::AssertionResult started = soak.Start(clients);
  if (!started)
  {
    std::fprintf(stderr, "%s\n", started.message());
    state.SkipWithError("the server or its players did not start");
  }
  return bool(started);
}

void BM_ServerSoak(benchmark::State& state)
{
  const int clients = int(state.range(0));
  const double seconds = BenchSeconds(120.0);
  ServerSoak soak;
  if (!Started(state, soak, clients))
    return;
  ServerSoak::Phase idle, busy;
  for (auto _ : state)
  {
    idle = soak.Idle(std::max(5.0, seconds / 6.0));
    busy = soak.Play(seconds, std::min(kEarlySeconds, seconds / 2.0));
  }
  const double peakKB = double(soak.PeakResidentKB());
  const bool allLeft = soak.Leave();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
  const double afterKB = double(soak.ResidentKB());
  ServerSoak::Health health = soak.Stop({&idle, &busy});
  Report(state, "idle_", idle);
  Report(state, "", busy);
  state.counters["clients"] = clients;
  state.counters["target_p95_ms"] = clients <= 16 ? 5.0 : 10.0;
  state.counters["target_max_ms"] = 250.0;
  ReportHealth(state, health);
  state.counters["all_left"] = allLeft ? 1.0 : 0.0;
  state.counters["rss_before_MB"] = double(health.mResidentBeforeKB) / 1024.0;
  state.counters["rss_peak_MB"] = peakKB / 1024.0;
  state.counters["rss_after_leaving_MB"] = afterKB / 1024.0;
  state.counters["rss_after_vs_before_%"] =
    health.mResidentBeforeKB > 0 ? 100.0 * (afterKB - double(health.mResidentBeforeKB)) / double(health.mResidentBeforeKB) : 0.0;
}

void BM_ServerSoakTrading(benchmark::State& state)
{
  const int clients = int(state.range(0));
  const double seconds = BenchSeconds(120.0);
  ServerSoak soak;
  if (!Started(state, soak, clients))
    return;
  ServerSoak::Phase trading;
  double load = 0.0;
  for (auto _ : state)
  {
    trading = soak.Trade(seconds, std::min(kEarlySeconds, seconds / 2.0));
    load = LoadAverage();
  }
  ServerSoak::Health health = soak.Stop({&trading});
  Report(state, "", trading);
  state.counters["clients"] = clients;
  state.counters["target_p95_ms"] = 5.0;
  state.counters["load_average"] = load;
  state.counters["invitations"] = double(health.mInvitations);
  state.counters["lost_invitations"] = double(health.mLostInvitations);
  state.counters["refused_item_lines"] = double(health.mRefusedItemLines);
  ReportHealth(state, health);
}
} // namespace

BENCHMARK(BM_ServerSoak)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ServerSoakTrading)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
