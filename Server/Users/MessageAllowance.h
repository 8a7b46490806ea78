#pragma once
// How many messages of one kind a connection may send now: up to a burst in a row, refilled at a
// steady rate by the server's steps. Engine thread only.

class MessageAllowance
{
public:
  MessageAllowance(float burst, float perSecond);

  // Uses one message of the allowance; false (nothing used) when none is left.
  bool Take();
  // Refills by the step, up to the burst.
  void Refill(float dt);

  float Burst() const { return mBurst; }
  float PerSecond() const { return mPerSecond; }
  float Left() const { return mLeft; }

private:
  float mBurst;
  float mPerSecond;
  float mLeft;
};
