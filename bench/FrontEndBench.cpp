// The front end's server list as it is rebuilt every frame while it shows (run under a display,
// such as xvfb-run): 1,000 listed servers, each frame the grid's rows made again from the list
// (name, version, users, ping), the selected server's description, and the grid's visible rows
// laid out in the interface font, while the pings come in one server a frame. Reported: the
// calling thread's processor time of one frame's update, mean and 95th percentile (target: under
// 2 ms).

#include "BenchClock.h"
#include "BenchGuiWorld.h"
#include "Client/FrontEnd/Login.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kServers = 1000;

void BM_ServerListFrame(benchmark::State& state)
{
  TheGuiWorld();
  Login login;
  for (int i = 0; i < kServers; ++i)
  {
    ServerListEntry entry;
    entry.mName = "Server " + std::to_string(i) + " of the bench";
    entry.mDescription = "A long description of server " + std::to_string(i) +
                         ", which wraps over more than one line of the description box below the list.";
    entry.mVersion = 68;
    entry.mUsers = i % 40;
    login.AddServer(entry);
  }
  // The list screen as the end of the service's list shows it.
  login.mState = Login::eList;
  for (GuiBase* child : std::initializer_list<GuiBase*>{&login.mServerGrid, &login.mDescription})
    login.AddChild(child);
  login.mServerGrid.mSelection = 3;
  std::vector<double> frames;
  int next = 0;
  for (auto _ : state)
  {
    login.mServerList[size_t(next)].mPing = 20 + next % 180;
    next = (next + 1) % kServers;
    double start = ThreadMs();
    login.Update(1.0 / 60.0);
    frames.push_back(ThreadMs() - start);
  }
  double total = 0.0;
  for (double frame : frames)
    total += frame;
  state.counters["servers"] = kServers;
  state.counters["cpu_ms_mean"] = frames.empty() ? 0.0 : total / double(frames.size());
  state.counters["cpu_ms_p95"] = Percentile95(frames);
}
BENCHMARK(BM_ServerListFrame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
