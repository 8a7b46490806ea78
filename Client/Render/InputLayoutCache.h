#pragma once
// Vertex layouts derived from vertex shaders' declared inputs: each input, in location order,
// takes the next bytes of a vertex in slot 0 (4, 8, 12 or 16 bytes of 32-bit values by its
// component count, or 4 normalised bytes for a "COLOR" input when colours are packed). A vertex
// layout whose packed fields (half floats, bytes) a shader reads is declared there as 32-bit
// integer inputs (or "COLOR") that the shader unpacks. Every request makes and keeps a new entry
// until Release. One global instance. Main thread.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <memory>
#include <span>
#include <vector>

class GfxShader;

struct InputLayoutEntry
{
  std::vector<GfxInputElement> mElements;
  GfxPtr<GfxInputLayout> mLayout;
};

class InputLayoutCache
{
public:
  // The elements of a vertex layout for the shader inputs.
  static std::vector<GfxInputElement> ElementsFor(std::span<const GfxShaderInput> inputs, bool packColor);

  // Makes an entry for the vertex shader; 0, or the negative result of reading its inputs or
  // making the layout (entry then null).
  int CreateFromShader(const GfxShader& shader, InputLayoutEntry*& entry, bool packColor,
                       GfxInputLocations locations = eInputLocationsDense);
  // Destroys every entry.
  void Release();

  size_t Count() const { return mEntries.size(); }

private:
  std::vector<std::unique_ptr<InputLayoutEntry>> mEntries;
};

extern InputLayoutCache* gInputLayoutCache;
