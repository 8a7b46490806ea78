#include "Server/Streaming/StreamFrameBudget.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using std::chrono::milliseconds;

// Runs one step in which every user with work left builds messages of the given cost while the
// budget has room (as a stream does); returns the users in the order they were called.
std::vector<size_t> RunStep(StreamFrameBudget& budget, std::vector<int>& messagesLeft, milliseconds cost)
{
  std::vector<size_t> order;
  budget.RunStep(messagesLeft.size(), 0.01f, [&](size_t user) {
    order.push_back(user);
    while (messagesLeft[user] > 0)
    {
      if (!budget.HasRoom())
      {
        budget.NoteCut();
        return;
      }
      budget.Spend(cost);
      --messagesLeft[user];
    }
  });
  return order;
}

TEST(StreamFrameBudget, RoomIsTheStepsFirstMessageAndThenWhatRecentMessagesCostFits)
{
  struct Case
  {
    int mLimitMs;
    int mCostMs;
    int mMessagesPerStep;
  };
  // The first message always goes; later ones while the work so far plus the recent cost fits.
  const Case cases[] = {{0, 1, 1}, {10, 4, 2}, {12, 4, 3}, {10, 20, 1}, {100, 1, 100}};
  for (const Case& c : cases)
  {
    StreamFrameBudget budget(c.mLimitMs / 1000.0);
    // Several steps, so that the running cost has settled at the messages' cost.
    for (int step = 0; step < 60; ++step)
    {
      std::vector<int> left{1000};
      RunStep(budget, left, milliseconds(c.mCostMs));
      if (step == 59)
      {
        EXPECT_EQ(1000 - left[0], c.mMessagesPerStep) << c.mLimitMs << " ms, messages of " << c.mCostMs << " ms";
      }
    }
  }
}

TEST(StreamFrameBudget, TurnsRotateSoThatEveryUserGetsTheStepInTurn)
{
  // Room for one message per step: the user that found no room goes first next time.
  StreamFrameBudget budget(0.0);
  std::vector<int> left{5, 5, 5};
  const std::vector<std::vector<size_t>> expected = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
  for (const std::vector<size_t>& order : expected)
    EXPECT_EQ(RunStep(budget, left, milliseconds(1)), order);
  EXPECT_EQ(left, (std::vector<int>{3, 4, 4}));
  EXPECT_EQ(budget.GetCutSteps(), 4u);

  // With room for everyone, the first turn still moves on by one user each step.
  StreamFrameBudget roomy(1.0);
  std::vector<int> none{0, 0, 0};
  EXPECT_EQ(RunStep(roomy, none, milliseconds(1)), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(RunStep(roomy, none, milliseconds(1)), (std::vector<size_t>{1, 2, 0}));
  EXPECT_EQ(roomy.GetCutSteps(), 0u);
}

TEST(StreamFrameBudget, UserThatUsesTheWholeStepDoesNotKeepTheFirstTurn)
{
  // User 1 always has more than the step holds; the others one message each now and then.
  StreamFrameBudget budget(0.010);
  std::vector<int> left{0, 1000, 0, 0};
  std::vector<int> served(4, 0);
  for (int step = 0; step < 40; ++step)
  {
    for (size_t user : {size_t(0), size_t(2), size_t(3)})
      left[user] = 1;
    std::vector<int> before = left;
    RunStep(budget, left, milliseconds(4));
    for (size_t user = 0; user < left.size(); ++user)
      served[user] += before[user] != left[user] ? 1 : 0;
  }
  for (size_t user = 0; user < served.size(); ++user)
    EXPECT_GE(served[user], 10) << "user " << user;
}

TEST(StreamFrameBudget, StepSharesOutAsManySweepsAsComeDueInItOnAverage)
{
  struct Case
  {
    size_t mUsers;
    float mStepSeconds;
    size_t mShare;
  };
  // A timer passes the 0.02 s interval after three 10 ms steps, two 15 ms steps, one 25 ms step.
  const Case cases[] = {{0, 0.01f, 0}, {1, 0.01f, 1}, {2, 0.01f, 1}, {64, 0.01f, 22}, {64, 0.015f, 32},
                        {64, 0.025f, 64}, {64, 0.25f, 64}, {5, 0.0f, 5}, {256, 0.005f, 52}};
  for (const Case& c : cases)
  {
    EXPECT_EQ(StreamFrameBudget::SweepShare(c.mUsers, c.mStepSeconds), c.mShare)
        << c.mUsers << " users, steps of " << c.mStepSeconds << " s";
    StreamFrameBudget budget;
    size_t taken = 0;
    budget.RunStep(c.mUsers, c.mStepSeconds, [&](size_t) { taken += budget.TakeSweep() ? 1 : 0; });
    EXPECT_EQ(taken, c.mShare);
  }
}

TEST(StreamFrameBudget, UsersLeavingBetweenStepsDoNotBreakTheTurns)
{
  StreamFrameBudget budget(0.0);
  std::vector<int> left{5, 5, 5, 5};
  RunStep(budget, left, milliseconds(1));
  RunStep(budget, left, milliseconds(1));
  RunStep(budget, left, milliseconds(1));
  // The next first turn (user 3) no longer exists.
  left.resize(2);
  std::vector<size_t> order = RunStep(budget, left, milliseconds(1));
  EXPECT_EQ(order.size(), 2u);
  EXPECT_NE(order[0], order[1]);
  std::vector<int> none;
  EXPECT_TRUE(RunStep(budget, none, milliseconds(1)).empty());
}
} // namespace
