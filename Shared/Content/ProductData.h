#pragma once
// One product type: a crafted or found item kind that stacks. Content scripts fill one and hand
// it to gMaterials, which keeps a copy; stacks carry its index. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptRef.h"

class ProductData : public ScriptRef
{
public:
  // Appends the tooltip lines; each but the description ends in "\n".
  void GetTooltip(std::vector<std::string>& lines) const;

  std::string mName;
  std::string mEditorName; // lookup key; lower-cased when stored
  std::string mDescription;
  std::string mCategory;
  float mFuelValue = 0.0f;
  float mFuelQuality = 0.0f;
  float mBasePrice = 1.0f;
  int32_t mIndex = -1; // position in the product list
};
