#pragma once
// The terrain textures of every material, in material order: what the terrain and cube
// renderers read by material index and the water shader finds by name. Owned by the material
// manager, which keeps it in step with its material list. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct MaterialTextures
{
  std::string mName; // the material's lower-cased editor name
  int32_t mTopIndex = 0;
  int32_t mSideIndex = 0;
  int32_t mBottomIndex = 0;
  float mNoiseFactor = 0.5f;
};

class MaterialTextureList
{
public:
  void Add(MaterialTextures entry) { mEntries.push_back(std::move(entry)); }
  void Swap(uint32_t first, uint32_t second);

  // Null for an index at or beyond the count.
  const MaterialTextures* At(uint32_t index) const;
  // The entry whose name equals the lower-cased name, or null; nothing is logged.
  const MaterialTextures* Find(const std::string& name) const;
  uint32_t Count() const { return static_cast<uint32_t>(mEntries.size()); }

private:
  std::vector<MaterialTextures> mEntries;
};

// Find on the list of gMaterials; null without a material manager.
const MaterialTextures* FindMaterialTextures(const std::string& name);
