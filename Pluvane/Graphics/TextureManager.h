#pragma once
// The erosion tool's textures (the simulation's input maps, the font page), kept by lower-cased
// name in the order of their first request. A name is a content name below the program folder
// ("Data\Textures\InitialHeightmap.dds", any letter case on disk). The first request loads the
// file; a file that cannot be loaded, or that is not a plain 2-D image, is logged once and its
// entry keeps no texture. Main thread.

#include "Client/Render/Texture.h"

#include <memory>
#include <string>
#include <vector>

namespace Pluvane
{
class TextureManager
{
public:
  explicit TextureManager(std::string programFolder) : mProgramFolder(std::move(programFolder)) {}

  // The entry of that name; its GetView() is null when the file could not be loaded.
  Texture* GetTexture(const std::string& name);

  size_t Count() const { return mTextures.size(); }

private:
  int Load(Texture& texture, const std::string& name);

  std::string mProgramFolder;
  std::vector<std::unique_ptr<Texture>> mTextures;
};
} // namespace Pluvane
