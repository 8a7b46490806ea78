#pragma once
// What Graphics knows of the machine's graphics adapter and its display modes.

#include <cstdint>
#include <string>
#include <vector>

struct RefreshRate
{
  uint32_t mNumerator = 0;
  uint32_t mDenominator = 0;
};

// One display size and the refresh rates it is offered at.
struct DisplayModeInfo
{
  int mHeight = 0;
  int mWidth = 0;
  std::vector<RefreshRate> mRefreshRates;
};

struct AdapterInfo
{
  std::vector<DisplayModeInfo> mDisplayModes;
  std::string mDescription;
  int mDedicatedVideoMemory = 0; // MiB
  int mSharedSystemMemory = 0;   // MiB
  // Of the display mode of the window's size; 0/0 when there is none.
  RefreshRate mRefreshRate;
};
