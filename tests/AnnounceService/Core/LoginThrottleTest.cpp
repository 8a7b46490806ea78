#include "AnnounceService/Core/LoginThrottle.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
constexpr uint32_t kHost = 0x0100007F;
constexpr uint32_t kOtherHost = 0x0200007F;

// A wrong password for the account from the address, checked at once.
void Fail(LoginThrottle& throttle, const std::string& account, uint32_t host, uint32_t nowMs)
{
  std::optional<LoginThrottle::Turn> turn = throttle.Schedule(account, host, nowMs);
  ASSERT_TRUE(turn.has_value());
  throttle.Done(account, host, *turn, false, turn->mDueMs);
}
} // namespace

TEST(LoginThrottleTest, WaitsGrowAfterFiveWrongPasswordsAndEndWithTheMinute)
{
  LoginThrottle throttle;
  for (int i = 0; i < 5; ++i)
  {
    EXPECT_EQ(throttle.Schedule("Victim", kHost, 1000)->mDelayMs, 0u) << i;
    Fail(throttle, "Victim", kHost, 1000);
  }
  // Each further wrong password doubles the wait, up to the most.
  const uint32_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000};
  uint32_t now = 2000;
  for (uint32_t delay : expected)
  {
    std::optional<LoginThrottle::Turn> turn = throttle.Schedule("VICTIM", kOtherHost, now);
    ASSERT_TRUE(turn.has_value());
    EXPECT_EQ(turn->mDelayMs, delay) << "the account counts without regard to case";
    EXPECT_EQ(turn->mDueMs, now + delay);
    throttle.Done("VICTIM", kOtherHost, *turn, false, turn->mDueMs);
    now = turn->mDueMs;
  }
  // A minute after the last wrong password the account is free again, and old records go.
  EXPECT_EQ(throttle.Schedule("Victim", kHost, now + LoginThrottle::kWindowMs)->mDelayMs, 0u);
  EXPECT_EQ(throttle.CountRecords(), 0u);
}

TEST(LoginThrottleTest, WaitsOfOneAddressFollowOneAnotherAndAreBounded)
{
  LoginThrottle throttle;
  for (int i = 0; i < 5; ++i)
    Fail(throttle, "Account" + std::to_string(i), kHost, 1000);
  // Guesses at other accounts from the same address, in parallel: one after the other.
  uint32_t due = 1000;
  std::vector<LoginThrottle::Turn> turns;
  for (unsigned i = 0; i < LoginThrottle::kMaxWaitingPerAddress; ++i)
  {
    std::optional<LoginThrottle::Turn> turn = throttle.Schedule("Other" + std::to_string(i), kHost, 1000);
    ASSERT_TRUE(turn.has_value());
    EXPECT_EQ(turn->mDueMs, due + 1000);
    due = turn->mDueMs;
    turns.push_back(*turn);
  }
  EXPECT_FALSE(throttle.Schedule("Another", kHost, 1000).has_value()) << "too many waiting";
  // Another address is not held up by them.
  EXPECT_EQ(throttle.Schedule("Another", kOtherHost, 1000)->mDelayMs, 0u);

  // A right password clears the address: its next login goes at once.
  throttle.Done("Other0", kHost, turns[0], true, turns[0].mDueMs);
  for (size_t i = 1; i < turns.size(); ++i)
    throttle.Done("Other" + std::to_string(i), kHost, turns[i], std::nullopt, turns[i].mDueMs);
  EXPECT_EQ(throttle.Schedule("Account0", kHost, due)->mDelayMs, 0u);
}

// Fifty addresses guess one account: each guessing address waits longer and longer, one login
// after the other, while the owner from an address without wrong passwords waits at most the cap,
// however many logins of the account wait.
TEST(LoginThrottleTest, ManyAddressesGuessingAnAccountCostItsOwnerAtMostTheCap)
{
  LoginThrottle throttle;
  auto guesser = [](uint32_t i) { return 0x0003007Fu + (i << 24); };
  for (uint32_t i = 0; i < 50; ++i)
    Fail(throttle, "Victim", guesser(i), 1000);

  // A guessing address: the account's wait in full, and its logins one after the other.
  std::optional<LoginThrottle::Turn> first = throttle.Schedule("victim", guesser(0), 2000);
  std::optional<LoginThrottle::Turn> second = throttle.Schedule("Victim", guesser(0), 2000);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mDelayMs, LoginThrottle::kMaxDelayMs);
  EXPECT_TRUE(first->mForAccount);
  EXPECT_EQ(first->mFailures, 50u);
  EXPECT_EQ(second->mDueMs, first->mDueMs + LoginThrottle::kMaxDelayMs) << "the second waits behind the first";

  // Every guessing address has a login waiting; the owner's does not queue behind them.
  for (uint32_t i = 1; i < 50; ++i)
    ASSERT_TRUE(throttle.Schedule("Victim", guesser(i), 2000).has_value());
  std::optional<LoginThrottle::Turn> owner = throttle.Schedule("Victim", kOtherHost, 2000);
  ASSERT_TRUE(owner.has_value());
  EXPECT_EQ(owner->mDelayMs, LoginThrottle::kCleanAddressMaxDelayMs);
  EXPECT_EQ(owner->mDueMs, 2000 + LoginThrottle::kCleanAddressMaxDelayMs);

  // The right password clears the account: the owner's next login goes at once, while the
  // guessers keep the waits of their own addresses once they have enough wrong passwords.
  throttle.Done("Victim", kOtherHost, *owner, true, owner->mDueMs);
  EXPECT_EQ(throttle.Schedule("Victim", kOtherHost, owner->mDueMs)->mDelayMs, 0u);
  throttle.Done("victim", guesser(0), *first, false, first->mDueMs);
  throttle.Done("victim", guesser(0), *second, false, second->mDueMs);
  // Its first wrong password has left the window by now: two, then four more.
  for (int i = 0; i < 4; ++i)
    Fail(throttle, "Victim", guesser(0), second->mDueMs);
  std::optional<LoginThrottle::Turn> later = throttle.Schedule("Victim", guesser(0), second->mDueMs);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->mDelayMs, 2 * LoginThrottle::kFirstDelayMs) << "six wrong passwords from the address";
}

// A right password for another account clears the address, but not what it guessed: the pair of
// the guessed account and the address keeps counting.
TEST(LoginThrottleTest, AnAddressCannotWashItsGuessesWithAnAccountOfItsOwn)
{
  LoginThrottle throttle;
  uint32_t now = 1000;
  for (int round = 0; round < 2; ++round)
  {
    for (int i = 0; i < 5; ++i)
      Fail(throttle, "Victim", kHost, now);
    std::optional<LoginThrottle::Turn> own = throttle.Schedule("Mine", kHost, now);
    ASSERT_TRUE(own.has_value());
    throttle.Done("Mine", kHost, *own, true, own->mDueMs);
    now = own->mDueMs;
  }
  std::optional<LoginThrottle::Turn> guess = throttle.Schedule("Victim", kHost, now);
  ASSERT_TRUE(guess.has_value());
  EXPECT_EQ(guess->mDelayMs, LoginThrottle::kMaxDelayMs) << "ten wrong passwords for the pair";
  EXPECT_FALSE(guess->mForAccount);
}

// The guessing of an account is reported once it has five wrong passwords, then at most every
// report interval, with the number of addresses it came from.
TEST(LoginThrottleTest, GuessingIsReportedWithItsAddresses)
{
  LoginThrottle throttle;
  std::vector<std::optional<LoginThrottle::Guessing>> reports;
  auto guess = [&](uint32_t host, uint32_t nowMs) {
    std::optional<LoginThrottle::Turn> turn = throttle.Schedule("Victim", host, nowMs);
    ASSERT_TRUE(turn.has_value());
    reports.push_back(throttle.Done("Victim", host, *turn, false, nowMs));
  };
  for (uint32_t i = 0; i < 6; ++i)
    guess(kHost + ((i % 3) << 24), 1000);
  guess(kHost, 1000 + LoginThrottle::kReportIntervalMs);
  ASSERT_EQ(reports.size(), 7u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_FALSE(reports[i].has_value()) << i;
  ASSERT_TRUE(reports[4].has_value());
  EXPECT_EQ(reports[4]->mFailures, 5u);
  EXPECT_EQ(reports[4]->mAddresses, 3u);
  EXPECT_FALSE(reports[5].has_value()) << "within the interval";
  ASSERT_TRUE(reports[6].has_value());
  EXPECT_EQ(reports[6]->mFailures, 7u);
}

namespace
{
// Wrong passwords another instance saw, as the shared store answers for them.
struct SharedStore : LoginThrottle::SharedFailures
{
  std::optional<std::array<size_t, 3>> Count(const LoginThrottle::Keys&) override { return mCounts; }
  void Add(const LoginThrottle::Keys& keys, uint32_t) override { mAdded.push_back(keys); }
  void Clear(const LoginThrottle::Keys& keys) override { mCleared.push_back(keys); }

  std::optional<std::array<size_t, 3>> mCounts = std::array<size_t, 3>{};
  std::vector<LoginThrottle::Keys> mAdded;
  std::vector<LoginThrottle::Keys> mCleared;
};
} // namespace

// The counts of the account, the address and the pair that other instances share slow a login
// here as this instance's own would; a store out of reach leaves the throttle to its own counts.
TEST(LoginThrottleTest, SharedWrongPasswordsCountAsThisInstancesOwn)
{
  struct Case
  {
    const char* what;
    std::optional<std::array<size_t, 3>> shared;
    uint32_t delayMs;
    bool forAccount;
  };
  const Case cases[] = {
    {"none anywhere", std::array<size_t, 3>{0, 0, 0}, 0, false},
    {"the address's elsewhere", std::array<size_t, 3>{0, 5, 0}, 1000, false},
    {"the pair's elsewhere", std::array<size_t, 3>{0, 0, 6}, 2000, false},
    {"the account's elsewhere, from a clean address", std::array<size_t, 3>{9, 0, 0},
     LoginThrottle::kCleanAddressMaxDelayMs, true},
    {"the store out of reach", std::nullopt, 0, false},
  };
  for (const Case& c : cases)
  {
    SharedStore store;
    store.mCounts = c.shared;
    LoginThrottle throttle;
    throttle.Share(&store);
    std::optional<LoginThrottle::Turn> turn = throttle.Schedule("Victim", kHost, 1000);
    ASSERT_TRUE(turn.has_value()) << c.what;
    EXPECT_EQ(turn->mDelayMs, c.delayMs) << c.what;
    EXPECT_EQ(turn->mForAccount, c.forAccount) << c.what;
  }
}

// A wrong password goes to the store under all three keys; a right one clears them there, but
// only when the store held some at its turn (a plain login costs the store nothing more).
TEST(LoginThrottleTest, WrongPasswordsGoToTheSharedStoreAndARightOneClearsThem)
{
  SharedStore store;
  LoginThrottle throttle;
  throttle.Share(&store);
  Fail(throttle, "Victim", kHost, 1000);
  ASSERT_EQ(store.mAdded.size(), 1u);
  const LoginThrottle::Keys& keys = store.mAdded[0];
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);
  std::optional<LoginThrottle::Turn> plain = throttle.Schedule("Victim", kHost, 1100);
  throttle.Done("Victim", kHost, *plain, true, 1100);
  EXPECT_TRUE(store.mCleared.empty()) << "nothing shared at its turn";

  store.mCounts = std::array<size_t, 3>{1, 1, 1};
  std::optional<LoginThrottle::Turn> turn = throttle.Schedule("VICTIM", kHost, 1200);
  throttle.Done("VICTIM", kHost, *turn, true, 1200);
  ASSERT_EQ(store.mCleared.size(), 1u);
  EXPECT_EQ(store.mCleared[0], keys) << "the same keys in any letter case";
  throttle.Done("Victim", kHost, *turn, std::nullopt, 1300);
  EXPECT_EQ(store.mAdded.size(), 1u) << "a login not checked adds nothing";
}
