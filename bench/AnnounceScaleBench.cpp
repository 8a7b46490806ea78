// Logins per second at the real AnnounceService over loopback with 10,000 accounts, in one run:
// one instance on its SQLite file, one instance on a private PostgreSQL cluster, and two instances
// on that cluster side by side. 128 headless clients in four processes, each on a loopback address
// of its own, log in with the right password again and again (the accounts in turn, one login at
// a time each, a new one on an address each 150 ms at most: the service admits one an address
// each 100 ms), spread evenly over the instances, for VOSTREL_BENCH_SECONDS (default 10) per
// setup. Reported: the logins accepted a second of each setup and the two instances' ratio to one
// (target: 1.6 or more). The accounts are made once in the cluster (their hashes on four threads)
// and copied, hashes and all, into the SQLite file. Skipped with a line saying so when PostgreSQL
// is not installed.

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/PostgresAccountDatabase.h"
#include "AnnounceService/Core/SqliteAccountDatabase.h"
#include "BenchClock.h"
#include "tests/Support/AnnounceServiceProcess.h"
#include "tests/Support/HeadlessClient.h"
#include "tests/Support/PostgresCluster.h"
#include "tests/Support/PumpUntil.h"
#include "tests/Support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kAccounts = 10000;
constexpr size_t kClients = 128;
constexpr size_t kDrivers = 4;
constexpr int kSeedThreads = 4;
constexpr const char* kPassword = "secret";

std::string AccountName(int index)
{
  return "Bench" + std::to_string(index);
}

// The accounts, made through the service's own store in the shared database.
bool MakeAccounts(const std::string& connection)
{
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kSeedThreads; ++t)
    threads.emplace_back([&, t] {
      AccountStore store;
      if (store.Open(PostgresAccountDatabase::Open(connection, "")) < 0)
      {
        failed = true;
        return;
      }
      for (int i = t; i < kAccounts && !failed; i += kSeedThreads)
      {
        Account account;
        std::string name = AccountName(i);
        if (store.Create(name, AnnounceProtocol::PasswordHash(name, kPassword), account) != AccountStore::eOk)
          failed = true;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  return !failed;
}

// The same accounts, with their salts and hashes, in the SQLite file.
bool CopyAccounts(const std::string& connection, const std::string& path)
{
  std::unique_ptr<PostgresAccountDatabase> from = PostgresAccountDatabase::Open(connection, "");
  std::unique_ptr<SqliteAccountDatabase> to = SqliteAccountDatabase::Open(path);
  if (!from || !to)
    return false;
  for (int i = 0; i < kAccounts; ++i)
  {
    AccountDatabase::Credentials found;
    if (from->FindByName(AccountName(i), found) != AccountDatabase::Outcome::eDone ||
        to->Insert(found.mAccount, found.mSalt, found.mHash) != AccountDatabase::Outcome::eDone)
      return false;
  }
  return true;
}

// One instance in a program folder of its own.
struct Instance
{
  explicit Instance(const std::string& settings)
  {
    mHome.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\n" + settings);
  }
  bool Start()
  {
    mService = std::make_unique<AnnounceServiceProcess>(mHome.Path());
    return mService->WaitForListening();
  }
  TempFolder mHome;
  std::unique_ptr<AnnounceServiceProcess> mService;
};

// One driver's clients (its share of the slots) logging in again and again until the end, each
// driver with the accounts of its own turn; the logins accepted.
int DriveLogins(const std::vector<Instance*>& instances, size_t driver, Clock::time_point end)
{
  struct Slot
  {
    std::unique_ptr<HeadlessClient> mLogin;
    Clock::time_point mStarted;
  };
  const size_t first = driver * kClients / kDrivers;
  std::vector<Slot> slots((driver + 1) * kClients / kDrivers - first);
  size_t next = 0;
  int accepted = 0;
  PumpUntil(
      [&] {
        Clock::time_point now = Clock::now();
        for (size_t i = 0; i < slots.size(); ++i)
        {
          Slot& slot = slots[i];
          if (slot.mLogin != nullptr)
          {
            slot.mLogin->Calc();
            if (!slot.mLogin->Service().IsDone())
              continue;
            accepted += slot.mLogin->Service().IsAccepted() ? 1 : 0;
            // Told, so that the service lets its connection go at once.
            if (NetConnection* connection = slot.mLogin->Service().GetConnection())
              slot.mLogin->GetNetwork().CloseConnection(connection, true);
            slot.mLogin->Calc();
            slot.mLogin.reset();
          }
          if (now - slot.mStarted < std::chrono::milliseconds(150))
            continue;
          size_t client = first + i;
          AnnounceServiceProcess& service = *instances[client % instances.size()]->mService;
          std::string name = AccountName(int((driver + kDrivers * next++) % kAccounts));
          slot.mLogin = std::make_unique<HeadlessClient>("127.4." + std::to_string(client / 250) + "." +
                                                         std::to_string(1 + client % 250));
          slot.mLogin->Service().Start("127.0.0.1", service.Port(), service.Key(), name, kPassword, false);
          slot.mStarted = now;
        }
      },
      [&] { return Clock::now() >= end; },
      int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()) + 1000);
  return accepted;
}

// Logins accepted a second over the instances, the clients spread evenly over them. A client
// hashes each password as the game's does, so several drivers run lest the clients set the pace;
// they are processes of their own, since the clients' message buffers come from a pool that
// serves one thread. Each writes its count into a pipe and ends without touching the parent's
// folders.
double LoginsPerSecond(const std::vector<Instance*>& instances, double seconds)
{
  Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::pair<pid_t, int>> drivers;
  for (size_t d = 0; d < kDrivers; ++d)
  {
    int ends[2];
    if (::pipe(ends) != 0)
      break;
    pid_t pid = ::fork();
    if (pid == 0)
    {
      ::close(ends[0]);
      const int accepted = DriveLogins(instances, d, end);
      ::_exit(::write(ends[1], &accepted, sizeof(accepted)) == ssize_t(sizeof(accepted)) ? 0 : 1);
    }
    ::close(ends[1]);
    if (pid < 0)
      ::close(ends[0]);
    else
      drivers.emplace_back(pid, ends[0]);
  }
  int accepted = 0;
  for (const auto& [pid, from] : drivers)
  {
    int count = 0;
    if (::read(from, &count, sizeof(count)) == ssize_t(sizeof(count)))
      accepted += count;
    ::close(from);
    ::waitpid(pid, nullptr, 0);
  }
  return drivers.size() == kDrivers ? accepted / seconds : 0.0;
}

void BM_LoginsWithTenThousandAccounts(benchmark::State& state)
{
  const double seconds = BenchSeconds(10.0);
  PostgresCluster cluster;
  if (!cluster.Missing().empty())
  {
    state.SkipWithError(cluster.Missing().c_str());
    return;
  }
  const std::string shared = "Account Database=" + cluster.ConnectionString() + "\n";
  Instance sqlite("Data Folder=.\n");
  Instance postgres[2] = {Instance(shared), Instance(shared)};
  std::string file = (sqlite.mHome.Path() / "accounts.db").string();
  if (!cluster.Made() || !cluster.Start() || !MakeAccounts(cluster.ConnectionString()) ||
      !CopyAccounts(cluster.ConnectionString(), file))
  {
    state.SkipWithError("the cluster did not start or the accounts were not made");
    return;
  }
  double sqliteRate = 0.0;
  double oneRate = 0.0;
  double twoRate = 0.0;
  for (auto _ : state)
  {
    if (!sqlite.Start())
      state.SkipWithError("the SQLite instance did not start");
    sqliteRate = LoginsPerSecond({&sqlite}, seconds);
    sqlite.mService->Stop();
    if (!postgres[0].Start())
      state.SkipWithError("the PostgreSQL instance did not start");
    oneRate = LoginsPerSecond({&postgres[0]}, seconds);
    if (!postgres[1].Start())
      state.SkipWithError("the second PostgreSQL instance did not start");
    twoRate = LoginsPerSecond({&postgres[0], &postgres[1]}, seconds);
  }
  state.counters["sqlite_logins/s"] = sqliteRate;
  state.counters["postgres_1_logins/s"] = oneRate;
  state.counters["postgres_2_logins/s"] = twoRate;
  state.counters["two_to_one"] = oneRate > 0.0 ? twoRate / oneRate : 0.0;
}
BENCHMARK(BM_LoginsWithTenThousandAccounts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
