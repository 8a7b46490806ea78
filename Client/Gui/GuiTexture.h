#pragma once
// The skins and pages widgets draw with: loaded once through the texture cache (sRGB, as every
// interface texture) and bound to pixel slot 0 before a batch draws. Without a texture cache
// (no renderer) nothing loads and nothing binds. While a GuiDrawList is open, binding and drawing
// go into it; otherwise they go to the device at once. Main thread.

#include <cstdint>
#include <string>

class SpriteBatch;
class Texture;

Texture* LoadGuiTexture(const std::string& name);
// Binds the texture's view, or none for a null texture.
void BindGuiTexture(const Texture* texture);
// Draws every quad of the batch, or the one quad of that index offset (-1, with a log line, for
// an offset no append returned), with the texture bound last.
void DrawGuiBatch(const SpriteBatch& batch);
int DrawGuiQuad(const SpriteBatch& batch, uint32_t offset);
