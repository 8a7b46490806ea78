#pragma once
// The radar's four pictures, painted into the textures folder: "CompassCenter.dds", a dark round
// field with faint cross lines and a dot where the player stands; "CompassRing.dds", the rim with
// a north pointer and ticks at the other three quarters (the radar turns it with the heading);
// "pulse.dds", a white wave front over a faint disc; "RadarMark.dds", a white pointer whose tip
// shows a mark's heading. The pulse and the mark are white so their vertex colours tint them. The
// same call always writes the same bytes.

#include <string>

class RadarIconPainter
{
public:
  static constexpr int kCompassSize = 128;
  static constexpr int kPulseSize = 64;
  static constexpr int kMarkSize = 16;

  // Writes the four into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
