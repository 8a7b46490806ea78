/*
 * Decides whether a script call may start and remembers the functions that ran too long. The host
 * asks Admit before a run and reports a timed-out one to Stopped, which benches the function and
 * shortens the current and coming frames. The caller passes in the time, so one call works with
 * one consistent moment.
 */
#include "Shared/Script/ScriptGuard.h"

#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <string>

using namespace AngelScript;

namespace
{
ScriptGuard::Clock::duration Seconds(double seconds)
{
  return std::chrono::duration_cast<ScriptGuard::Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string Describe(const asIScriptFunction* function)
{
  const char* module = function->GetModuleName();
  return std::string(module ? module : "") + " " + function->GetDeclaration(true, false, false);
}

constexpr auto kRefusalLogInterval = std::chrono::seconds(1);
} // namespace

ScriptGuard::~ScriptGuard()
{
  Clear();
}

void ScriptGuard::Clear()
{
  for (Refused& refused : mRefused)
    refused.mFunction->Release();
  mRefused.clear();
}

void ScriptGuard::BeginFrame(Clock::time_point now)
{
  mSkipped = 0;
  // The budget is fixed here: a frame begun at 10.0 s ends its script time at 12.0 s, or at 10.25
  // s while wary.
  mFrameDeadline = now + Seconds(now < mWaryUntil ? kWarySeconds : kFrameSeconds);
}

void ScriptGuard::EndFrame()
{
  if (mSkipped > 0)
    LOG_WARNING("Skipped " + std::to_string(mSkipped) + " script calls: the frame's script time was spent");
  mSkipped = 0;
  mFrameDeadline = Clock::time_point::max();
}

bool ScriptGuard::Admit(asIScriptFunction* function, Clock::time_point now)
{
  // Expired entries go first, so that a function whose time is up is not refused once more.
  ForgetExpired(now);
  if (Refused* refused = Find(function))
  {
    ++refused->mCalls;
    if (now - refused->mLogged >= kRefusalLogInterval)
    {
      refused->mLogged = now;
      // The count rounds down, so one is added: 59.4 s left is logged as 60.
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(refused->mUntil - now).count() + 1;
      LOG_WARNING("Script call refused: " + Describe(function) + " was stopped for running too long (" +
                  std::to_string(refused->mCalls) + " calls refused, " + std::to_string(left) + " s to go)");
    }
    return false;
  }
  if (now >= mFrameDeadline)
  {
    ++mSkipped;
    return false;
  }
  return true;
}

void ScriptGuard::Stopped(asIScriptFunction* function, Clock::time_point start, Clock::time_point now, bool ownLimit)
{
  mWaryUntil = now + Seconds(kBenchSeconds);
  // The minimum only ever shortens the frame; outside a frame the deadline stays unlimited.
  if (mFrameDeadline != Clock::time_point::max())
    mFrameDeadline = std::min(mFrameDeadline, now + Seconds(kWarySeconds));
  // A call cut by the frame after 0.05 s is let off, while one that ran 0.125 s or more is
  // benched.
  if (!ownLimit && now - start < Seconds(kRunawaySeconds))
    return;
  const Clock::time_point until = now + Seconds(kBenchSeconds);
  if (Refused* refused = Find(function))
  {
    refused->mUntil = until;
    return;
  }
  function->AddRef();
  // Dating the last log one interval back lets the first refusal be logged at once.
  mRefused.push_back({function, until, now - kRefusalLogInterval, 0});
  LOG_WARNING("Calls of " + Describe(function) + " are refused for " + std::to_string(int(kBenchSeconds)) + " s");
}

void ScriptGuard::ForgetExpired(Clock::time_point now)
{
  // References are dropped before remove_if, which moves entries over one another and leaves the
  // tail unspecified.
  auto expired = [now](const Refused& refused) { return refused.mUntil <= now; };
  for (Refused& refused : mRefused)
    if (expired(refused))
      refused.mFunction->Release();
  mRefused.erase(std::remove_if(mRefused.begin(), mRefused.end(), expired), mRefused.end());
}

// The pointer is good only until mRefused next changes.
ScriptGuard::Refused* ScriptGuard::Find(const asIScriptFunction* function)
{
  auto found = std::find_if(mRefused.begin(), mRefused.end(),
                            [function](const Refused& refused) { return refused.mFunction == function; });
  return found == mRefused.end() ? nullptr : &*found;
}
