#pragma once
// The skins and pages widgets draw with: loaded once through the texture cache (sRGB, as every
// interface texture) and bound to pixel slot 0 before a batch draws. Without a texture cache
// (no renderer) nothing loads and nothing binds. While a GuiDrawList is open, binding and drawing
// go into it; otherwise they go to the device at once. Main thread.

#include <cstdint>
#include <string>

class GfxTexture;
class SpriteBatch;
class Texture;

Texture* LoadGuiTexture(const std::string& name);
// Binds the texture's view, or none for a null texture.
void BindGuiTexture(const Texture* texture);
// Binds a texture view the caller made (a render target), or none.
void BindGuiView(GfxTexture* view);
// Draws what the open draw list gathered so far, before a change of target, shader or blend
// state; 0 without an open list, else the draw list's result.
int FlushGuiDraws();
// Draws every quad of the batch, or the one quad of that index offset (-1, with a log line, for
// an offset no append returned), with the texture bound last.
void DrawGuiBatch(const SpriteBatch& batch);
int DrawGuiQuad(const SpriteBatch& batch, uint32_t offset);
// Draws `quads` quads in a row from the index offset (-1, with a log line, when the batch does not
// hold them all).
int DrawGuiQuads(const SpriteBatch& batch, uint32_t offset, uint32_t quads);
