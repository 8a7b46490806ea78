/*
 * Turns counts of recent wrong passwords into waits for further logins. Schedule reads the counts
 * kept under the account, address and pair keys and hands out a turn; Done takes that turn back,
 * frees the waiting slot it held and adds or clears failures. Both work on one map of records, in
 * which Find drops failures older than the window and erases records left empty. With a shared
 * store, the larger of the own and the shared count decides.
 */
#include "AnnounceService/Core/LoginThrottle.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <vector>

namespace
{
bool Elapsed(uint32_t nowMs, uint32_t sinceMs, uint32_t intervalMs)
{
  // Unsigned subtraction stays right across the wrap: since 0xFFFFFF00 and now 0x100 give 512 ms.
  return nowMs - sinceMs >= intervalMs;
}

// The later of two times on the wrapping clock.
uint32_t Later(uint32_t a, uint32_t b)
{
  // The signed difference orders times that lie less than 2^31 ms apart: 10, just after the wrap,
  // is later than 0xFFFFFFF0, since the difference is 26.
  return static_cast<int32_t>(a - b) >= 0 ? a : b;
}
} // namespace

std::optional<LoginThrottle::Turn> LoginThrottle::Schedule(const std::string& account, uint32_t host, uint32_t nowMs)
{
  SweepRecords(nowMs);
  size_t byAddress = CountFailures(Find(AddressKey(host), nowMs));
  size_t byPair = CountFailures(Find(PairKey(account, host), nowMs));
  size_t byAccount = CountFailures(Find(AccountKey(account), nowMs));
  Turn turn;
  // The shared counts hold this instance's own as well, unless the store was out of reach for them.
  if (std::optional<std::array<size_t, 3>> shared = mShared ? mShared->Count(KeysOf(account, host)) : std::nullopt)
  {
    byAccount = std::max(byAccount, (*shared)[0]);
    byAddress = std::max(byAddress, (*shared)[1]);
    byPair = std::max(byPair, (*shared)[2]);
    turn.mShared = (*shared)[0] + (*shared)[1] + (*shared)[2] > 0;
  }
  uint32_t ownDelay = DelayFor(std::max(byAddress, byPair));
  uint32_t accountDelay = DelayFor(byAccount);
  // Eight failures of the account alone give 8000 ms, cut to 2000 ms for an address that has none.
  if (byAddress == 0)
    accountDelay = std::min(accountDelay, kCleanAddressMaxDelayMs);
  turn.mDueMs = nowMs;
  turn.mDelayMs = std::max(ownDelay, accountDelay);
  if (turn.mDelayMs == 0)
    return turn;
  Record& address = mRecords[AddressKey(host)];
  // Logins without a delay have returned above, so they take no slot and this limit does not touch
  // them.
  if (address.mWaiting >= kMaxWaitingPerAddress)
    return std::nullopt;
  turn.mForAccount = accountDelay > ownDelay;
  turn.mFailures = static_cast<unsigned>(turn.mForAccount ? byAccount : std::max(byAddress, byPair));
  // With a login already waiting until 5000, now 3000 and a delay of 2000, this one is due at
  // 7000. With nobody waiting, mNextTurnMs is out of date and ignored.
  uint32_t start = address.mWaiting > 0 ? Later(nowMs, address.mNextTurnMs) : nowMs;
  turn.mDueMs = start + turn.mDelayMs;
  address.mNextTurnMs = turn.mDueMs;
  ++address.mWaiting;
  return turn;
}

std::optional<LoginThrottle::Guessing> LoginThrottle::Done(const std::string& account, uint32_t host, const Turn& turn,
                                                           std::optional<bool> rightPassword, uint32_t nowMs)
{
  auto address = mRecords.find(AddressKey(host));
  // Only a delayed turn took a slot in Schedule, so only such a turn gives one back.
  if (turn.mDelayMs > 0 && address != mRecords.end() && address->second.mWaiting > 0)
    --address->second.mWaiting;
  const Keys keys = KeysOf(account, host);
  // A right password has nothing shared to clear when there was nothing at its turn (most logins).
  if (mShared && rightPassword == true && turn.mShared)
    mShared->Clear(keys);
  else if (mShared && rightPassword == false)
    mShared->Add(keys, host);
  for (const std::string& key : keys)
  {
    if (rightPassword == true)
    {
      if (auto found = mRecords.find(key); found != mRecords.end())
        found->second.mFailures.clear();
    }
    else if (rightPassword == false)
      mRecords[key].mFailures.push_back({nowMs, host});
    // Needed for each outcome: it erases a record that is left with neither failures nor waiting
    // logins.
    Find(key, nowMs);
  }
  Record* guessed = rightPassword == false ? Find(keys[0], nowMs) : nullptr;
  return guessed != nullptr ? ReportDue(*guessed, nowMs) : std::nullopt;
}

uint32_t LoginThrottle::DelayFor(size_t failures)
{
  if (failures < kFreeFailures)
    return 0;
  // The cap keeps the shift within 32 bits. Five failures give 1000 ms, nine give 16000, and ten
  // give 32000, cut to 30000.
  size_t doublings = std::min<size_t>(failures - kFreeFailures, 15);
  return std::min<uint32_t>(kFirstDelayMs << doublings, kMaxDelayMs);
}

std::optional<LoginThrottle::Guessing> LoginThrottle::ReportDue(Record& account, uint32_t nowMs)
{
  // The flag tells an account that was never reported from one reported at time 0.
  bool reportedLately = account.mReported && !Elapsed(nowMs, account.mReportedMs, kReportIntervalMs);
  if (account.mFailures.size() < kFreeFailures || reportedLately)
    return std::nullopt;
  account.mReported = true;
  account.mReportedMs = nowMs;
  std::unordered_set<uint32_t> hosts;
  for (const Failure& failure : account.mFailures)
    hosts.insert(failure.mHost);
  return Guessing{static_cast<unsigned>(account.mFailures.size()), static_cast<unsigned>(hosts.size())};
}

LoginThrottle::Keys LoginThrottle::KeysOf(const std::string& account, uint32_t host)
{
  // The order matters: Schedule reads the shared counts by these positions, and Done takes keys[0]
  // as the account.
  return {AccountKey(account), AddressKey(host), PairKey(account, host)};
}

std::string LoginThrottle::AccountKey(const std::string& account)
{
  std::string key = "account ";
  for (unsigned char c : account)
    key.push_back(static_cast<char>(std::tolower(c)));
  return key;
}

std::string LoginThrottle::AddressKey(uint32_t host)
{
  return "address " + std::to_string(host);
}

// The address comes first: an account name may hold any byte.
std::string LoginThrottle::PairKey(const std::string& account, uint32_t host)
{
  return "pair " + std::to_string(host) + " " + AccountKey(account);
}

LoginThrottle::Record* LoginThrottle::Find(const std::string& key, uint32_t nowMs)
{
  auto found = mRecords.find(key);
  if (found == mRecords.end())
    return nullptr;
  Record& record = found->second;
  // Done appends failures as they happen, so the loop can stop at the first one inside the window.
  while (!record.mFailures.empty() && Elapsed(nowMs, record.mFailures.front().mTimeMs, kWindowMs))
    record.mFailures.pop_front();
  // A record with waiting logins has to stay even without failures, or its slot count and last
  // turn would be lost.
  if (record.mFailures.empty() && record.mWaiting == 0)
  {
    mRecords.erase(found);
    return nullptr;
  }
  return &record;
}

// Records of accounts and addresses that nobody asks about again would stay forever otherwise.
void LoginThrottle::SweepRecords(uint32_t nowMs)
{
  if (!Elapsed(nowMs, mLastSweepMs, kWindowMs))
    return;
  mLastSweepMs = nowMs;
  // Find may erase the record it looks up, which would break a loop running over the map itself,
  // so the keys are copied first.
  std::vector<std::string> keys;
  for (const auto& [key, record] : mRecords)
    keys.push_back(key);
  for (const std::string& key : keys)
    Find(key, nowMs);
}
