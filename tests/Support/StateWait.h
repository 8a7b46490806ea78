#pragma once
// How long a test waits for something to happen before it fails. Tests wait on state, never on
// time: only a failing test waits this out, so it is generous enough for a machine ten times
// slower than a developer's, busy with other work.

#include <chrono>

inline constexpr std::chrono::milliseconds kStateWait = std::chrono::seconds(60);
