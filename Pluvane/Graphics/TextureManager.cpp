/*
 * Serves textures from a list searched by lower-cased name, loading a DDS file from the content
 * folder when a name is first requested.
 */
#include "Pluvane/Graphics/TextureManager.h"

#include "Platform/Files/ContentPath.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/DDSImage.h"

namespace Pluvane
{
Texture* TextureManager::GetTexture(const std::string& name)
{
  std::string key = ToLower(name);
  for (const auto& texture : mTextures)
    if (texture->mName == key)
      return texture.get();
  // The entry is added before loading, so a failed name is found next time and not tried again.
  // Holding each texture by unique_ptr keeps returned pointers valid when the vector grows.
  mTextures.push_back(std::make_unique<Texture>());
  Texture* texture = mTextures.back().get();
  texture->mName = key;
  if (Load(*texture, key) < 0)
    LOG_ERROR("Could not load texture: " + name);
  return texture;
}

int TextureManager::Load(Texture& texture, const std::string& name)
{
  std::string path;
  if (ResolveContentPath(mProgramFolder, name, path) != eContentFound)
    return -1;
  DDSImage image;
  if (LoadDDSFile(image, path) < 0)
    return -1;
  if (image.mCubeMap || image.mVolume)
  {
    LOG_ERROR(name + " is a cube map or volume texture, not a plain image");
    return -1;
  }
  if (texture.CreateFromImage(image, false) < 0)
  {
    // Drops any partly made texture, so the entry reads as failed.
    texture.mTexture.reset();
    return -1;
  }
  return 0;
}
} // namespace Pluvane
