#pragma once
// The work all users' map streams may spend on chunk messages (building, compressing, sending)
// in one server step, and the order in which the users take their turns at it.
//
// Each stream also keeps its own limit per step; this one bounds the sum, so that a step in which
// many users' messages come due together does not stall the frame. A stream starts another
// message only while the step's work so far plus what a message has recently cost fits the
// budget (the step's first message always goes, so streaming never stops on a slow machine).
// A stream whose turn ends this way keeps its queue and byte budget and goes on in a later step.
// Turns rotate: a step starts with the first user that found no room in the step before, or with
// the next user when everyone had room, so that no user starves however many share the server.
//
// The sweeps are shared out too. Every stream sweeps when its own timer comes due, and the timers
// of users who joined together, or who all came due in one long step, stay in step for good: the
// whole server's sweeps, object visibility included, then fell in one step of every two or three.
// A step lets as many streams sweep as come due in it on average; a stream due beyond that sweeps
// in a later step, and from then on in a step of its own phase.
//
// Engine thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>

class StreamFrameBudget
{
public:
  using Clock = std::chrono::steady_clock;

  // Sixteen users filling their view at level 6 compression and 100 kB/s each make a step's work
  // about 2 ms on average, sweeps and the transport included, and several times that in the
  // steps where their messages come due together. 2 ms gives the users their whole budgets while
  // chunks wait and keeps the 95th percentile of the step's work near 2.6 ms; 1.5 ms cut three
  // steps in four and gave the users slightly less, and 2.5 ms let the 95th percentile pass 3 ms.
  static constexpr double kFrameSeconds = 0.002;

  explicit StreamFrameBudget(double seconds = kFrameSeconds);

  // One step of every user's streaming: restarts the budget, shares out the step's sweeps, then
  // calls streamUser(i) once for each user index below count, in this step's turn order.
  template <typename StreamUser> void RunStep(size_t count, float stepSeconds, StreamUser&& streamUser)
  {
    Restart();
    mSweepsLeft = SweepShare(count, stepSeconds);
    if (count == 0)
      return;
    size_t first = mFirstTurn % count;
    mFirstTurn = first + 1;
    bool turnPassed = false;
    for (size_t k = 0; k < count; ++k)
    {
      size_t user = (first + k) % count;
      if (!turnPassed && !HasRoom())
      {
        mFirstTurn = user;
        turnPassed = true;
      }
      streamUser(user);
    }
  }

  // The sweeps a step of this length lets count streams make: as many as come due in a step on
  // average, since a stream's timer sweeps once every whole number of steps past its interval.
  static size_t SweepShare(size_t count, float stepSeconds);
  // Whether a stream whose sweep is due may make it in this step; true takes one of the step's
  // sweeps.
  bool TakeSweep();

  // Whether a stream may start another message in this step.
  bool HasRoom() const { return mSpent == Clock::duration::zero() || mSpent + mExpected <= mLimit; }
  // Work a stream spent on one message; any message counts for at least one clock tick.
  void Spend(Clock::duration work);
  // A stream stopped with messages due because the step had no room left.
  void NoteCut();

  // Steps in which some stream was stopped by this budget, since construction.
  uint64_t GetCutSteps() const { return mCutSteps; }

private:
  void Restart();

  Clock::duration mLimit;
  Clock::duration mSpent{};
  // A running mean of what a message has cost lately.
  Clock::duration mExpected{};
  size_t mFirstTurn = 0;
  size_t mSweepsLeft = 0;
  bool mCutThisStep = false;
  uint64_t mCutSteps = 0;
};
