// Tekkel: converts artists' models into the game's model files by running an import script.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/ToolLog/ToolLog.h"
#include "Tekkel/Convert/ImportScript.h"

namespace
{
// Waits for a key before the console closes; a run without a terminal never waits.
void Pause()
{
  if (::isatty(STDIN_FILENO) != 1)
    return;
  std::printf("Press any key to continue . . . ");
  std::fflush(stdout);
  std::getchar();
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
  {
    std::printf("You must specify an input file name\n");
    std::printf("Usage: Tekkel <inputfilename>\n");
    Pause();
    return 0;
  }
  const std::string scriptName = argv[1];
  ToolLog::Open("Tekkel.log");
  ErrorLog::LogOS();
  ErrorLog::LogLocale();

  ImportScript script;
  script.Initialize();
  if (script.LoadModule(scriptName, "Script") < 0)
  {
    std::printf("Could not load script: %s\n", scriptName.c_str());
    Pause();
    script.Release();
    return -1;
  }
  std::printf("Script loaded: %s\n", scriptName.c_str());
  std::fflush(stdout);
  script.Prepare();
  int result = script.ExecuteFunction();
  int failedJobs = script.FailedJobs();
  script.Release();
  Pause();
  // A failed script or job fails the run, so build scripts notice.
  return result < 0 || failedJobs > 0 ? 1 : 0;
}
