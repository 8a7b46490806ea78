#pragma once
// What a shell command printed on its standard output (its errors are dropped).

#include <cstdio>
#include <string>

inline std::string CommandOutput(const std::string& command)
{
  std::string text;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r"))
  {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}
