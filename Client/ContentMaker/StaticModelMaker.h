#pragma once
// The sources of the game's default static models, as glTF files for the model tool (the build
// runs it on data/models/DefaultModels.as, which names the textures): the bullet, the pistol,
// the knife and the pickaxe, and the crate, furnace, generator, battery, lamp and trader's stall
// objects. Each is one mesh of boxes and cylinders with normals and texture coordinates, in
// glTF's y-up axes and world units (weapons in the hands' units). The same call always writes
// the same bytes.

#include <string>

class StaticModelMaker
{
public:
  // Writes "<Name>.gltf" files into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int WriteAll(const std::string& folder);
};
