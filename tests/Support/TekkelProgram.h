#pragma once
// The model tool run as a build step would run it, in a folder with arguments and no terminal
// (standard input empty, so it never waits for a key): its exit code and everything it printed.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

struct TekkelRun
{
  int mExitCode = -1;
  std::string mOutput;
};

inline TekkelRun RunTekkel(const std::filesystem::path& folder, const std::string& arguments)
{
  std::string command = "cd '" + folder.string() + "' && '" VOSTREL_BINARY_DIR "/bin/Tekkel' " + arguments +
                        " < /dev/null 2>&1";
  TekkelRun result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    result.mOutput.append(buffer, read);
  int status = ::pclose(pipe);
  result.mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
