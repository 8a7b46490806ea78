#pragma once
// The front end's full-screen picture, "Login Background.dds": a dusk sky over ranges of blocky
// hills, each range a row of voxel columns whose heights wander, darker and bluer with distance.
// The same call always writes the same bytes.

#include <string>

class LoginBackgroundPainter
{
public:
  // A quarter of the 1920 x 1080 GUI space on each side; the quad stretches it over the screen.
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 540;
  static constexpr int kRanges = 4;

  // Writes it into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int Paint(const std::string& folder);
};
