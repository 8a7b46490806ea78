#pragma once
// The real game client as a process in its own program folder, its boxes going to standard error
// and the log only (VOSTREL_HEADLESS), with any further environment entries ("NAME=value").

#include "Support/ProgramProcess.h"
#include "Support/WindowCapture.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class ClientProcess : public ProgramProcess
{
public:
  explicit ClientProcess(const std::filesystem::path& home, std::vector<std::string> environment = {})
      : ProgramProcess("Vostrel", home, {}, WithHeadless(std::move(environment)))
  {
  }

  // The client's window once it is mapped on the display; 0 when none appeared within the wait or
  // the client ended first.
  unsigned long WaitForWindow(std::chrono::milliseconds wait = std::chrono::seconds(30))
  {
    auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until && Running())
    {
      std::vector<unsigned long> windows = VisibleWindows("Vostrel");
      if (!windows.empty())
        return windows.front();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

private:
  static std::vector<std::string> WithHeadless(std::vector<std::string> environment)
  {
    environment.push_back("VOSTREL_HEADLESS=1");
    return environment;
  }
};
