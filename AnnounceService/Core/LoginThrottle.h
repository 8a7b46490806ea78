#pragma once
// Slows password guessing at the announce service without locking an account's owner out. Wrong
// passwords of the last minute are counted per address, per account (its name without regard to
// letter case) and per (account, address) pair. Once one of them holds kFreeFailures, a further
// login waits: kFirstDelayMs after the fifth, twice as long after each further one, at most
// kMaxDelayMs, the longest of the three. The account's own count costs a login from an address
// that has no wrong password of the minute (for any account) at most kCleanAddressMaxDelayMs:
// however many addresses guess an account, its owner gets in within seconds. The waits of one
// address follow one another, so parallel connections from one address guess no faster than one
// and each further guess waits longer; an address may have at most kMaxWaitingPerAddress logins
// waiting at once. The waits of one account do not queue behind each other: guessers slow
// themselves, not the owner. A right password clears the counts of its account, its address and
// its pair, and is still accepted after its wait.
//
// Instances of the service that share a database share their wrong passwords too (Share): a
// guesser who spreads the tries over instances meets the same counts. The waits themselves are
// each instance's own.
//
// Times are milliseconds of a steady clock that wraps at 32 bits. One thread owns a throttle.

#include <array>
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
  static constexpr uint32_t kCleanAddressMaxDelayMs = 2000;
  static constexpr unsigned kMaxWaitingPerAddress = 4;
  // An account that is being guessed is reported at most this often.
  static constexpr uint32_t kReportIntervalMs = 10000;

  // When a login may be checked.
  struct Turn
  {
    uint32_t mDueMs = 0;
    uint32_t mDelayMs = 0;  // 0: at once
    unsigned mFailures = 0; // the wrong passwords that set the delay
    bool mForAccount = false; // they are the account's (else the address's or the pair's)
    bool mShared = false;     // the shared store held wrong passwords of its keys
  };

  // Wrong passwords for one account within the window, and from how many addresses.
  struct Guessing
  {
    unsigned mFailures = 0;
    unsigned mAddresses = 0;
  };

  // The keys wrong passwords count under: the account, the address, the pair.
  using Keys = std::array<std::string, 3>;
  // Wrong passwords kept where every instance sees them, under the throttle's keys.
  class SharedFailures
  {
  public:
    virtual ~SharedFailures() = default;
    // The wrong passwords of the last kWindowMs under each key; none when the store failed (logged).
    virtual std::optional<std::array<size_t, 3>> Count(const Keys& keys) = 0;
    virtual void Add(const Keys& keys, uint32_t host) = 0;
    virtual void Clear(const Keys& keys) = 0;
  };

  // Counts with the shared store as well from now on; it outlives the throttle's use of it.
  void Share(SharedFailures* shared) { mShared = shared; }

  // The turn of a login of this account from this address that arrives now; none when the
  // address already has kMaxWaitingPerAddress logins waiting.
  std::optional<Turn> Schedule(const std::string& account, uint32_t host, uint32_t nowMs);
  // The login was checked: a wrong password counts, a right one clears. A login that was given a
  // turn and then not checked (its connection went) passes neither. After a wrong password, the
  // guessing of the account when it is due to be reported (see kReportIntervalMs).
  std::optional<Guessing> Done(const std::string& account, uint32_t host, const Turn& turn,
                               std::optional<bool> rightPassword, uint32_t nowMs);

  // Accounts, addresses and pairs with a record; old records go as time passes.
  size_t CountRecords() const { return mRecords.size(); }

private:
  struct Failure
  {
    uint32_t mTimeMs;
    uint32_t mHost;
  };
  struct Record
  {
    std::deque<Failure> mFailures; // oldest first
    uint32_t mNextTurnMs = 0;      // addresses: the last turn given to a waiting login
    unsigned mWaiting = 0;
    uint32_t mReportedMs = 0;      // accounts: when the guessing was last reported
    bool mReported = false;
  };

  static Keys KeysOf(const std::string& account, uint32_t host);
  static std::string AccountKey(const std::string& account);
  static std::string AddressKey(uint32_t host);
  static std::string PairKey(const std::string& account, uint32_t host);
  static uint32_t DelayFor(size_t failures);
  static size_t CountFailures(const Record* record) { return record != nullptr ? record->mFailures.size() : 0; }
  std::optional<Guessing> ReportDue(Record& account, uint32_t nowMs);
  // The record, its failures older than the window dropped; null when it has none.
  Record* Find(const std::string& key, uint32_t nowMs);
  void SweepRecords(uint32_t nowMs);

  std::unordered_map<std::string, Record> mRecords;
  uint32_t mLastSweepMs = 0;
  SharedFailures* mShared = nullptr;
};
