#pragma once
// The real Server program started in a test's own program folder (VOSTREL_HOME), with pipes on
// its standard input, output and error. The process is always killed when the object goes.

#include "Support/ProgramProcess.h"

class ServerProcess : public ProgramProcess
{
public:
  explicit ServerProcess(const std::filesystem::path& home, std::vector<std::string> arguments = {},
                         std::vector<std::string> extraEnvironment = {})
      : ProgramProcess("Server", home, std::move(arguments), std::move(extraEnvironment))
  {
  }
};
