#pragma once
// The processor time of the calling thread, in milliseconds: what a step costs, undisturbed by
// the other programs on a shared machine.

#include <time.h>

inline double ThreadMs()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

#include <algorithm>
#include <cstdlib>
#include <vector>

// How long a timed benchmark runs: VOSTREL_BENCH_SECONDS (up to 300), else `fallback` seconds.
inline double BenchSeconds(double fallback = 10.0)
{
  const char* text = std::getenv("VOSTREL_BENCH_SECONDS");
  double seconds = text != nullptr ? std::atof(text) : fallback;
  return seconds > 0.0 ? std::min(seconds, 300.0) : fallback;
}

// The 95th percentile of the samples, in their unit; 0 for none.
inline double Percentile95(std::vector<double> samples)
{
  if (samples.empty())
    return 0.0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() * 95 / 100];
}
