#pragma once
// One material type: an item kind that stacks, and one solid voxel kind of the terrain with its
// three terrain textures. Content scripts fill one and hand it to gMaterials, which keeps it;
// stacks and voxels carry its index. Engine thread only (client main thread, server engine thread).

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptRef.h"

class ImpactSet;

class MaterialData : public ScriptRef
{
public:
  // Appends the tooltip lines; each but the description ends in "\n".
  void GetTooltip(std::vector<std::string>& lines) const;

  std::string mName;
  std::string mEditorName; // lookup key; lower-cased when stored
  std::string mDescription;
  std::string mCategory;
  std::string mTopTexture;
  std::string mSideTexture;
  std::string mBottomTexture;
  // Terrain texture slices of the three names; the server has no renderer and keeps 0.
  int32_t mTopTextureIndex = 0;
  int32_t mSideTextureIndex = 0;
  int32_t mBottomTextureIndex = 0;
  std::string mImpactSet;
  // The client's impact effects for hits on this material, resolved from mImpactSet by the
  // client's game start; null when no set has that name.
  const ImpactSet* mImpactSetPtr = nullptr;
  int32_t mIndex = -1; // position in the material list
  float mNoiseFactor = 0.5f;
  int32_t mMiningLevel = 0;
  float mFuelValue = 0.0f;
  float mFuelQuality = 0.0f;
  float mBasePrice = 0.0f;
  float mExperienceGain = 0.1f; // experience per mined unit
  bool mSoil = false;
};
