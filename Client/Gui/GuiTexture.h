#pragma once
// The skins and pages widgets draw with: loaded once through the texture cache (sRGB, as every
// interface texture) and bound to pixel slot 0 before a batch draws. Without a texture cache
// (no renderer) nothing loads and nothing binds. Main thread.

#include <string>

class Texture;

Texture* LoadGuiTexture(const std::string& name);
// Binds the texture's view, or none for a null texture.
void BindGuiTexture(const Texture* texture);
