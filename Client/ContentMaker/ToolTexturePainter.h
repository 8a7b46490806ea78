#pragma once
// The textures of the players' tools, painted into Textures/: "FaceSelection.dds", the terrain
// tool's highlight of the face it aims at (a faint translucent fill inside a bright frame), and
// "grapple_line.dds", the grapple's rope (across its width a round, twisted hemp rope with
// transparent margins; along its height the twist repeats). The same call always writes the same
// bytes.

#include <string>

class ToolTexturePainter
{
public:
  static constexpr int kFaceSize = 64;
  static constexpr int kFaceFrame = 3; // pixels
  static constexpr int kRopeWidth = 16;
  static constexpr int kRopeHeight = 64;
  static constexpr int kRopeTwists = 4; // along the height

  // Writes them into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
