#pragma once
// A battery (class eBattery): the charge it holds; charging and giving power belong to the
// processing pass. It never refuses a pickup. Engine thread only.

#include "Server/Objects/Object.h"
#include "Shared/Foundation/PacketData.h"

class BatteryObject : public Object
{
public:
  // Batteries give power at level 5 and take it at level 4: other consumers use generators
  // first, and a battery never charges from a battery.
  static constexpr uint32_t kConsumerLevel = 4;
  static constexpr uint32_t kSourceLevel = 5;

  BatteryObject(ObjectManager& manager, uint32_t type) : Object(manager, type)
  {
    mConsumerLevel = kConsumerLevel;
    mSourceLevel = kSourceLevel;
  }

  // The network granted part of the battery's request: next step's charge rises by it.
  static void OnPowerGranted(float, Object& object, float granted)
  {
    if (auto* battery = dynamic_cast<BatteryObject*>(&object))
      battery->mPowerDrawn -= granted;
  }

  // The charge as a float.
  void WriteClassData(PacketData& record) const override { record.AddFloat(mCharge); }
  int ReadClassData(PacketData& record, const SaveTranslation&) override
  {
    mCharge = record.GetFloat();
    return record.IsBad() ? -1 : 0;
  }

  float mCharge = 0.0f;
};
