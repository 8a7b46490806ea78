#pragma once
// For Platform/Gfx sources only: the driver's own error reports (KHR_debug), counted and logged
// as they happen, on whichever thread's context made them.

#include <cstdint>

class GlDebugOutput
{
public:
  // Turns error reports on for the context current on the calling thread.
  static void Install();
  // Errors reported since the program started.
  static uint32_t ErrorCount();
};
