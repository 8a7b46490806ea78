#include "AnnounceService/Core/LoginThrottle.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace
{
bool Elapsed(uint32_t nowMs, uint32_t sinceMs, uint32_t intervalMs)
{
  return nowMs - sinceMs >= intervalMs;
}

// The later of two times on the wrapping clock.
uint32_t Later(uint32_t a, uint32_t b)
{
  return static_cast<int32_t>(a - b) >= 0 ? a : b;
}
} // namespace

std::optional<LoginThrottle::Turn> LoginThrottle::Schedule(const std::string& account, uint32_t host, uint32_t nowMs)
{
  SweepRecords(nowMs);
  Record* byAccount = Find(AccountKey(account), nowMs);
  Record* byAddress = Find(AddressKey(host), nowMs);
  size_t failures = std::max(byAccount ? byAccount->mFailures.size() : 0, byAddress ? byAddress->mFailures.size() : 0);
  Turn turn;
  turn.mDueMs = nowMs;
  if (failures < kFreeFailures)
    return turn;
  if (byAddress != nullptr && byAddress->mWaiting >= kMaxWaitingPerAddress)
    return std::nullopt;
  size_t doublings = std::min<size_t>(failures - kFreeFailures, 15);
  turn.mDelayMs = std::min<uint32_t>(kFirstDelayMs << doublings, kMaxDelayMs);
  turn.mFailures = static_cast<unsigned>(failures);
  // Both records exist: the one with the failures, and the other one to keep the turns in order.
  Record& accountRecord = mRecords[AccountKey(account)];
  Record& addressRecord = mRecords[AddressKey(host)];
  uint32_t start = nowMs;
  for (const Record* record : {&accountRecord, &addressRecord})
    if (record->mWaiting > 0)
      start = Later(start, record->mNextTurnMs);
  turn.mDueMs = start + turn.mDelayMs;
  for (Record* record : {&accountRecord, &addressRecord})
  {
    record->mNextTurnMs = turn.mDueMs;
    ++record->mWaiting;
  }
  return turn;
}

void LoginThrottle::Done(const std::string& account, uint32_t host, const Turn& turn, std::optional<bool> rightPassword,
                         uint32_t nowMs)
{
  for (const std::string& key : {AccountKey(account), AddressKey(host)})
  {
    auto found = mRecords.find(key);
    if (turn.mDelayMs > 0 && found != mRecords.end() && found->second.mWaiting > 0)
      --found->second.mWaiting;
    if (rightPassword == true)
    {
      if (found != mRecords.end())
        found->second.mFailures.clear();
    }
    else if (rightPassword == false)
      mRecords[key].mFailures.push_back(nowMs);
    Find(key, nowMs);
  }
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

LoginThrottle::Record* LoginThrottle::Find(const std::string& key, uint32_t nowMs)
{
  auto found = mRecords.find(key);
  if (found == mRecords.end())
    return nullptr;
  Record& record = found->second;
  while (!record.mFailures.empty() && Elapsed(nowMs, record.mFailures.front(), kWindowMs))
    record.mFailures.pop_front();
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
  std::vector<std::string> keys;
  for (const auto& [key, record] : mRecords)
    keys.push_back(key);
  for (const std::string& key : keys)
    Find(key, nowMs);
}
