#pragma once
// Slows password guessing at the announce service. Wrong passwords are counted per account (its
// name without regard to letter case) and per address over the last minute. Once an account or
// an address has kFreeFailures of them, each further login of it waits: kFirstDelayMs after the
// fifth, twice as long after each further one, at most kMaxDelayMs; the waits of one account or
// address follow one another, so parallel connections guess no faster than one. A right
// password clears the counts of its account and address, and is still accepted after its wait.
// An address may have at most kMaxWaitingPerAddress logins waiting at once.
//
// Times are milliseconds of a steady clock that wraps at 32 bits. One thread owns a throttle.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

class LoginThrottle
{
public:
  static constexpr unsigned kFreeFailures = 5;
  static constexpr uint32_t kWindowMs = 60000;
  static constexpr uint32_t kFirstDelayMs = 1000;
  static constexpr uint32_t kMaxDelayMs = 30000;
  static constexpr unsigned kMaxWaitingPerAddress = 4;

  // When a login may be checked.
  struct Turn
  {
    uint32_t mDueMs = 0;
    uint32_t mDelayMs = 0; // 0: at once
    unsigned mFailures = 0; // the wrong passwords that made it wait
  };

  // The turn of a login of this account from this address that arrives now; none when the
  // address already has kMaxWaitingPerAddress logins waiting.
  std::optional<Turn> Schedule(const std::string& account, uint32_t host, uint32_t nowMs);
  // The login was checked: a wrong password counts, a right one clears. A login that was given a
  // turn and then not checked (its connection went) passes neither.
  void Done(const std::string& account, uint32_t host, const Turn& turn, std::optional<bool> rightPassword,
            uint32_t nowMs);

  // Accounts and addresses with a record; old records go as time passes.
  size_t CountRecords() const { return mRecords.size(); }

private:
  struct Record
  {
    std::deque<uint32_t> mFailures; // times, oldest first
    uint32_t mNextTurnMs = 0;       // the last turn given to a waiting login
    unsigned mWaiting = 0;
  };

  static std::string AccountKey(const std::string& account);
  static std::string AddressKey(uint32_t host);
  // The record, its failures older than the window dropped; null when it has none.
  Record* Find(const std::string& key, uint32_t nowMs);
  void SweepRecords(uint32_t nowMs);

  std::unordered_map<std::string, Record> mRecords;
  uint32_t mLastSweepMs = 0;
};
