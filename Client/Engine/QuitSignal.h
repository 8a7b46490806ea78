#pragma once
// SIGINT and SIGTERM end the client at any moment. The signal asks the main loop to quit as the
// window's close does; when the program has not ended kGraceSeconds later (a frame that does not
// return, a load under way), a watch thread logs why, closes the log and ends the process at once
// with exit code 0. A single-player server sees its link close and ends as it does when the
// window goes.

namespace QuitSignal
{
constexpr double kGraceSeconds = 0.8;

// Installs the handlers and starts the watch thread; main() calls it first, before the window
// library, which then keeps its own handlers out.
void Install();
// True once a quit signal arrived. Any thread.
bool Requested();
} // namespace QuitSignal
