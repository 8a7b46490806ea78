#pragma once
// Log lines and console lines of the converter. Log lines name the converter as their source,
// whichever step of the conversion wrote them, with the step's function name. The tool runs on
// one thread.

#include <string_view>

namespace ConvertLog
{
// An error line (level 1) from the converter.
void Error(std::string_view function, unsigned line, std::string_view text);
// Text on standard output, exactly as given.
void Console(std::string_view text);
} // namespace ConvertLog
