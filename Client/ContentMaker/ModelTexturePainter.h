#pragma once
// The diffuse textures of the default models, painted beside the models that use them (a model
// names its textures relative to its own folder): "Models/Wood.dds" (planks with grain, for the
// crate), "Models/Metal.dds" (brushed grey steel, for the furnace, generator, battery, lamp and
// the weapons), "Models/Settler.dds" (the default avatar's palette, AvatarPalette),
// "Models/Fur.dds" (the creature's) and "Bullet/Brass.dds". The folders are made here, so the
// model tool finds them. The same call always writes the same bytes.

#include <string>

class ModelTexturePainter
{
public:
  static constexpr int kSize = 128;
  static constexpr int kPlanks = 4;

  // Writes them below the content folder (ending in "/"). 0, or -1 with a line on stderr.
  static int PaintAll(const std::string& folder);
};
