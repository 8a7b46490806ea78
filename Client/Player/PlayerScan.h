#pragma once
// What the player's scan names: the first thing the camera's ray meets within kScanRange (water
// and the player's own body left out), as a material, a world object type or a creature type,
// with the content's name for it. Main thread only (it asks the world ray cast).

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <string>

struct ScanTarget
{
  enum Kind
  {
    eNothing,
    eMaterial,    // a terrain voxel or a placed cube
    eWorldObject, // a world object's type
    eCreature,    // an NPC's type
  };
  Kind mKind = eNothing;
  uint32_t mIndex = 0; // the content list's index
  std::string mName;   // empty when the content has no record for it
};

namespace PlayerScan
{
constexpr float kScanRange = 100.0f;

// The first hit along the ray from the eye; other players give nothing.
ScanTarget Scan(Fpt3 eye, Fpt3 forward);
} // namespace PlayerScan
