/*
 * Sends error lines to the shared error log and console text to standard output.
 */
#include "Tekkel/Convert/ConvertLog.h"

#include <cstdio>

#include "Shared/Foundation/ErrorLog.h"

namespace ConvertLog
{
void Error(std::string_view function, unsigned line, std::string_view text)
{
  ErrorLog::Write("TkelWriter", function, line, ErrorLog::eError, text);
}

void Console(std::string_view text)
{
  // Written by length, as a string_view need not be zero-terminated.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
} // namespace ConvertLog
