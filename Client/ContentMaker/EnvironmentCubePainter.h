#pragma once
// The two cube maps that light models: CloudyHillsCubemap2.dds, the world around a model as it
// reflects it (a blue sky with soft clouds over a ring of green hills, brown ground below), with
// a full chain of mip levels that blur it for rough surfaces; and IrradianceCube.dds, the light
// that whole surroundings give a surface facing each direction (the cosine-weighted mean of the
// first cube). Both are B8G8R8A8 in sRGB, faces in the order +x, -x, +y, -y, +z, -z; +z is up,
// as in the world. The same call always writes the same bytes.

#include <string>

class EnvironmentCubePainter
{
public:
  static constexpr int kEnvironmentSize = 128;  // texels along a face's edge, level 0
  static constexpr int kEnvironmentLevels = 8; // 128 down to 1
  static constexpr int kIrradianceSize = 16;

  // Writes both into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
