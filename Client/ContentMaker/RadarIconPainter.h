#pragma once
// The radar's four pictures, which the skin painter writes with the interface skins: the centre,
// a dark round field with faint cross lines and a dot where the player stands; the ring, the rim
// with a north pointer and ticks at the other three quarters (the radar turns it with the
// heading); the pulse, a white wave front over a faint disc; the mark, a white pointer whose tip
// shows a mark's heading. The pulse and the mark are white so their vertex colours tint them. The
// same call always paints the same pixels.

class BgraImage;

class RadarIconPainter
{
public:
  static constexpr int kCompassSize = 128;
  static constexpr int kPulseSize = 64;
  static constexpr int kMarkSize = 16;

  static BgraImage CompassCenter();
  static BgraImage CompassRing();
  static BgraImage Pulse();
  static BgraImage Mark();
};
