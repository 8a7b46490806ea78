#include "AnnounceService/Core/LoginThrottle.h"

#include <gtest/gtest.h>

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
