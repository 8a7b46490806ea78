#pragma once
// The log of the console tools (the model converter and the erosion tool): the program's
// ErrorLog file, plus an echo of information, error and warning lines on standard output, where
// errors and warnings carry a coloured tag when standard output is a terminal. Detail lines go to
// the file only. One per process, opened first; the tools call it from one thread.

#include <cstdio>
#include <string>
#include <string_view>

namespace ToolLog
{
// Lines up to this level reach the console (the file takes every level).
constexpr int kConsoleLevel = 2;

// Opens the log file (appending) and starts the console echo. When the file cannot be opened it
// prints "Could not open logfile for writing: <name>" and returns false; lines then reach only
// the console.
bool Open(const std::string& fileName);

// The console form of one line: "Error: text", "Warning: text" or the text, with the tags in
// bright red or bright yellow and the text in bright white when colour is on.
std::string ConsoleLine(int level, std::string_view text, bool colour);

// The warnings written since the log was opened, whether the file took them or not, as
// ErrorLog::ErrorCount() counts the errors.
int WarningCount();
} // namespace ToolLog
