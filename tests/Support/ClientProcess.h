#pragma once
// The real game client as a process in its own program folder, its boxes going to standard error
// and the log only (VOSTREL_HEADLESS), with any further environment entries ("NAME=value"); the
// built program, or a copy of it elsewhere (`program` a path).

#include "Support/ProgramProcess.h"

#include <filesystem>
#include <string>
#include <vector>

class ClientProcess : public ProgramProcess
{
public:
  explicit ClientProcess(const std::filesystem::path& home, std::vector<std::string> environment = {},
                         const std::string& program = "Vostrel")
      : ProgramProcess(program, home, {}, WithHeadless(std::move(environment)))
  {
  }

private:
  static std::vector<std::string> WithHeadless(std::vector<std::string> environment)
  {
    environment.push_back("VOSTREL_HEADLESS=1");
    return environment;
  }
};
