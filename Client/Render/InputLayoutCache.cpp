/*
 * Builds a vertex layout by asking the device for a shader's inputs, packing them back to back
 * into elements and creating the device layout from those. CreateFromShader runs these steps in
 * order and stores the result. The cache owns the entry; the bare pointer handed out dies with
 * Release.
 */
#include "Client/Render/InputLayoutCache.h"

#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

InputLayoutCache* gInputLayoutCache = nullptr;

namespace
{
int32_t ElementFormat(GfxComponentType type, uint32_t components)
{
  // Rows follow the numeric values of GfxComponentType, columns the component count less one, so
  // components must be 1 to 4.
  static constexpr int32_t kFormats[3][4] = {
    {eGfxFormatR32Float, eGfxFormatR32G32Float, eGfxFormatR32G32B32Float, eGfxFormatR32G32B32A32Float},
    {eGfxFormatR32Uint, eGfxFormatR32G32Uint, eGfxFormatR32G32B32Uint, eGfxFormatR32G32B32A32Uint},
    {eGfxFormatR32Sint, eGfxFormatR32G32Sint, eGfxFormatR32G32B32Sint, eGfxFormatR32G32B32A32Sint},
  };
  return kFormats[type][components - 1];
}
} // namespace

std::vector<GfxInputElement> InputLayoutCache::ElementsFor(std::span<const GfxShaderInput> inputs, bool packColor)
{
  std::vector<GfxInputElement> elements;
  uint32_t offset = 0;
  for (const GfxShaderInput& input : inputs)
  {
    GfxInputElement element;
    element.mSemantic = input.mSemantic;
    element.mSemanticIndex = input.mSemanticIndex;
    element.mLocation = input.mLocation;
    // Offsets run on without padding: a 3-component input, a packed COLOR and a 2-component input
    // land at 0, 12 and 16.
    element.mOffset = offset;
    if (packColor && input.mSemantic == "COLOR")
    {
      element.mFormat = eGfxFormatR8G8B8A8Unorm;
      offset += 4;
    }
    else
    {
      element.mFormat = ElementFormat(input.mType, input.mComponents);
      offset += 4 * input.mComponents;
    }
    elements.push_back(element);
  }
  return elements;
}

int InputLayoutCache::CreateFromShader(const GfxShader& shader, InputLayoutEntry*& entry, bool packColor,
                                       GfxInputLocations locations)
{
  entry = nullptr;
  std::vector<GfxShaderInput> inputs;
  if (int result = gDevice->ShaderInputs(shader, inputs, locations); result < 0)
    return result;
  auto made = std::make_unique<InputLayoutEntry>();
  made->mElements = ElementsFor(inputs, packColor);
  if (int result = gDevice->CreateInputLayout(made->mElements, made->mLayout); result < 0)
    return result;
  // Each entry has its own heap block, so this pointer stays valid when mEntries grows.
  entry = made.get();
  mEntries.push_back(std::move(made));
  return 0;
}

void InputLayoutCache::Release()
{
  mEntries.clear();
}
