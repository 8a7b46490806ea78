/*
 * Owns the textures in a list that GetTexture searches by name before it loads anything.
 */
#include "Client/Render/TextureManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

TextureManager* gTextureManager = nullptr;

Texture* TextureManager::GetTexture(const std::string& path, bool srgb)
{
  std::string name = ToLower(path);
  for (const auto& texture : mTextures)
    if (texture->mName == name)
      return texture.get();
  // Each texture has its own allocation, so pointers already handed out stay valid as the list
  // grows; Release ends them all.
  mTextures.push_back(std::make_unique<Texture>());
  Texture* texture = mTextures.back().get();
  if (texture->Initialize(name, srgb) < 0)
    LOG_ERROR("Could not load texture: " + path);
  return texture;
}

void TextureManager::Release()
{
  mTextures.clear();
}

uint64_t TextureManager::GetTotalSize() const
{
  uint64_t total = 0;
  for (const auto& texture : mTextures)
    total += texture->mSizeEstimate;
  return total;
}
