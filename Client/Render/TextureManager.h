#pragma once
// Every texture the client loaded, cached by lower-cased path: the first request of a path loads
// it, later ones (in any letter case) return the same texture, loaded or not. The sRGB flag of
// the first request decides the format. Textures live until Release at shutdown. One global
// instance. Main thread.

#include "Client/Render/Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TextureManager
{
public:
  // The texture of that path; a file that cannot be loaded gives a texture without a view
  // ("Could not load texture: " is logged once, at the first request).
  Texture* GetTexture(const std::string& path, bool srgb);
  void Release();

  size_t Count() const { return mTextures.size(); }
  // The size estimates of every texture loaded, in bytes.
  uint64_t GetTotalSize() const;

private:
  std::vector<std::unique_ptr<Texture>> mTextures;
};

extern TextureManager* gTextureManager;
