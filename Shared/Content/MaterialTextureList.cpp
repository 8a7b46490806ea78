/*
 * Bounds-checks index access to the texture entries and finds an entry by name with a
 * front-to-back scan; the free function at the end forwards to the global manager's list when
 * there is one.
 */
#include "Shared/Content/MaterialTextureList.h"

#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/TextHelpers.h"

#include <utility>

void MaterialTextureList::Swap(uint32_t first, uint32_t second)
{
  // Both indices must be in range, otherwise nothing moves.
  if (first < mEntries.size() && second < mEntries.size())
    std::swap(mEntries[first], mEntries[second]);
}

const MaterialTextures* MaterialTextureList::At(uint32_t index) const
{
  return index < mEntries.size() ? &mEntries[index] : nullptr;
}

const MaterialTextures* MaterialTextureList::Find(const std::string& name) const
{
  std::string wanted = ToLower(name);
  for (const MaterialTextures& entry : mEntries)
    if (entry.mName == wanted)
      return &entry;
  return nullptr;
}

const MaterialTextures* FindMaterialTextures(const std::string& name)
{
  return gMaterials ? gMaterials->GetTextureList().Find(name) : nullptr;
}
