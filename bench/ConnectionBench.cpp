// The client's dispatch of server messages (Connection::Receive: table look-up, whole-message
// checks, the handlers' work) against plain PacketData reads of the same fields, over one
// recorded mix of messages whose handlers send nothing. Target: "ratio" (plain time / dispatch
// time) at least 0.5.

#include "Client/Connection/Connection.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/UserMessages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Clock traffic, a watched action added and removed, a view range and the game rules, in the
// proportions a client in game sees them.
std::vector<PacketData> RecordedMix()
{
  std::vector<PacketData> mix;
  for (int i = 0; i < 8; ++i)
    mix.push_back(UserMessages::PingResult(false, 100000 + 250 * i, 40 + i));
  mix.push_back(UserMessages::ViewRange(512.0f));
  mix.push_back(UserMessages::ActionWatch(true, "Use Item"));
  mix.push_back(UserMessages::ActionWatch(false, "use item"));
  PacketData rules;
  GameRules().WriteMessage(rules);
  mix.push_back(rules);
  return mix;
}

// Reads the fields of one message of the mix as a handler without checks would.
void PlainRead(PacketData& message)
{
  message.mPosition = 0;
  uint8_t id = message.GetByte();
  uint8_t sub = message.GetByte();
  if (id == UserMessages::eClock && sub == UserMessages::ePingResult)
  {
    benchmark::DoNotOptimize(message.GetByte());
    benchmark::DoNotOptimize(message.GetInt());
    benchmark::DoNotOptimize(message.GetUInt());
  }
  else if (id == UserMessages::eClock)
    benchmark::DoNotOptimize(message.GetFloat());
  else if (id == UserMessages::eWatchList)
    benchmark::DoNotOptimize(message.GetString());
  else
    for (const GameRules::Field& field : GameRules::Fields())
      benchmark::DoNotOptimize(field.mKind == GameRules::Field::eFloat ? message.GetFloat() : message.GetByte());
}

double Seconds(Clock::duration duration)
{
  return std::chrono::duration<double>(duration).count();
}

void BM_ConnectionReceive(benchmark::State& state)
{
  std::vector<PacketData> mix = RecordedMix();
  Connection connection;
  double dispatchSeconds = 0.0;
  double plainSeconds = 0.0;
  for (auto _ : state)
  {
    Clock::time_point start = Clock::now();
    for (PacketData& message : mix)
      benchmark::DoNotOptimize(connection.Receive(message));
    Clock::time_point middle = Clock::now();
    for (PacketData& message : mix)
      PlainRead(message);
    Clock::time_point end = Clock::now();
    dispatchSeconds += Seconds(middle - start);
    plainSeconds += Seconds(end - middle);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * mix.size()));
  state.counters["dispatch_ns_per_message"] = dispatchSeconds * 1e9 / double(state.iterations() * mix.size());
  state.counters["plain_ns_per_message"] = plainSeconds * 1e9 / double(state.iterations() * mix.size());
  state.counters["ratio"] = plainSeconds / dispatchSeconds;
}
} // namespace

BENCHMARK(BM_ConnectionReceive);
BENCHMARK_MAIN();
