// Password guessing at the real AnnounceService over loopback: 50 addresses guess one account's
// password, four logins at a time each, for VOSTREL_BENCH_SECONDS (default 60); then the owner
// logs in with the right password from an address of its own. Reported: the owner's login from
// its start to the accepted answer (target: within 5 s), the guesses answered in all and a
// second, and the last wait the service gave each guessing address (mean and shortest), which
// grows while the guessing goes on.

#include "BenchClock.h"
#include "tests/Support/AnnounceServiceProcess.h"
#include "tests/Support/PasswordGuesser.h"
#include "tests/Support/PumpUntil.h"
#include "tests/Support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

void BM_GuessingFromFiftyAddresses(benchmark::State& state)
{
  const double seconds = BenchSeconds(60.0);
  TempFolder home;
  home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
  AnnounceServiceProcess service(home.Path());
  HeadlessClient creator(60);
  if (!service.WaitForListening() ||
      !creator.LogInToService("127.0.0.1", service.Port(), service.Key(), "Victim", "secret", true))
  {
    state.SkipWithError("the service did not start or make the account");
    return;
  }
  double ownerSeconds = 0.0;
  int answered = 0;
  std::vector<double> lastWaits;
  for (auto _ : state)
  {
    std::vector<PasswordGuesser> guessers;
    for (int i = 0; i < 50; ++i)
      guessers.emplace_back("127.3.0." + std::to_string(1 + i), service.Port(), service.Key(), "Victim", 4);
    auto guess = [&] {
      for (PasswordGuesser& guesser : guessers)
        guesser.Calc();
    };
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    PumpUntil(guess, [&] { return Clock::now() >= until; }, int(seconds * 1000) + 1000);

    HeadlessClient owner(61);
    Clock::time_point start = Clock::now();
    owner.Service().Start("127.0.0.1", service.Port(), service.Key(), "Victim", "secret", false);
    if (!PumpUntil([&] { guess(); owner.Calc(); }, [&] { return owner.Service().IsDone(); }, 60000) ||
        !owner.Service().IsAccepted())
      state.SkipWithError("the owner was not let in");
    ownerSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::string log = service.Log();
    for (const PasswordGuesser& guesser : guessers)
    {
      answered += guesser.Answered();
      std::vector<float> waits = PasswordGuesser::LoggedWaits(log, guesser.Address());
      if (!waits.empty())
        lastWaits.push_back(waits.back());
    }
  }
  state.counters["owner_login_s"] = ownerSeconds;
  state.counters["guesses_answered"] = answered;
  state.counters["guesses/s"] = answered / seconds;
  state.counters["last_wait_mean_s"] =
      lastWaits.empty() ? 0.0 : std::accumulate(lastWaits.begin(), lastWaits.end(), 0.0) / double(lastWaits.size());
  state.counters["last_wait_min_s"] = lastWaits.empty() ? 0.0 : *std::min_element(lastWaits.begin(), lastWaits.end());
}
BENCHMARK(BM_GuessingFromFiftyAddresses)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
