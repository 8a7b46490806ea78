#pragma once
// One kind of ground within a region: its soil and riverbed materials, weighted topsoil, rock and
// flora choices and how likely it is at each depth. Built by region scripts; the world map keeps
// copies. Engine thread only.

#include "Server/WorldMap/ObjectPicker.h"
#include "Server/WorldMap/RegionDepth.h"
#include "Shared/Script/ScriptRef.h"

#include <cstdint>
#include <string>

class SubRegionData : public ScriptRef
{
public:
  RegionDepth mDepthChance;
  ObjectPicker mTopsoil;
  ObjectPicker mFlora;
  ObjectPicker mRock;
  std::string mSoilName;
  int32_t mSoilID = -1;
  std::string mRiverbedName; // empty: the soil
  int32_t mRiverbedID = -1;
  float mFloraChance = 1.0f;
};
