#pragma once
// The processor time of Mesa's software rasterizer threads (named "llvmpipe-N") in this process,
// in milliseconds: with the calling thread's (BenchClock.h) it tells the work a frame gives the
// processor apart from the waits that a loaded machine adds to its wall time.

#include <dirent.h>

#include <fstream>
#include <string>

inline double RasterizerMs()
{
  double ms = 0.0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr)
    return 0.0;
  while (const dirent* task = ::readdir(tasks))
  {
    const std::string folder = std::string("/proc/self/task/") + task->d_name;
    std::string name;
    std::getline(std::ifstream(folder + "/comm"), name);
    if (name.rfind("llvmpipe-", 0) != 0)
      continue;
    // schedstat: nanoseconds on a processor, first.
    double nanoseconds = 0.0;
    if (std::ifstream(folder + "/schedstat") >> nanoseconds)
      ms += nanoseconds / 1e6;
  }
  ::closedir(tasks);
  return ms;
}
