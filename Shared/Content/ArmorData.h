#pragma once
// One armor type: a piece worn in one of seven body slots and one of five layers, or the winch
// that powers the grapple line. Content scripts fill one and hand it to gArmors, which keeps a
// copy; worn pieces are ArmorObjects whose mTypeID.mID is the type's index.
// Engine thread (client main thread, server engine thread) only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptRef.h"

class ArmorObject;

class ArmorData : public ScriptRef
{
public:
  enum Slot : uint32_t
  {
    eHead = 0,
    eUpperBody = 1,
    eLowerBody = 2,
    eHands = 3,
    eFeet = 4,
    eShield = 5,
    eWinch = 6,
  };

  // "Head" ... "Winch", "Cover" ... "Accessory"; "Unknown" for a value outside the tables.
  const char* GetSlotName() const;
  const char* GetLayerName() const;

  // Appends the tooltip lines, each ending in "\n". With a carried piece its condition is shown.
  void GetTooltip(std::vector<std::string>& lines, const ArmorObject* instance = nullptr) const;

  std::string mName;
  std::string mEditorName; // lookup key; lower-cased when stored
  float mPiercingResistance = 0.0f;
  float mBluntResistance = 0.0f;
  float mEncumbrance = 0.0f;
  float mWeight = 0.0f; // kilograms
  float mBasePrice = 100.0f;
  float mDurability = 0.001f; // condition lost per use; the tooltip shows its reciprocal
  uint32_t mSlot = eHead;
  float mWinchMaxSpeed = 0.0f; // feet per second
  float mWinchMaxTorque = 0.0f;
  float mWinchMaxLength = 0.0f; // feet
  float mWinchBrakeTorque = 0.0f;
  uint32_t mLayer = 0;
  int32_t mIndex = -1; // position in the armor list
};
