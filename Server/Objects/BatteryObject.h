#pragma once
// A battery (class eBattery): the charge it holds; charging and giving power belong to the
// processing pass. It never refuses a pickup. Engine thread only.

#include "Server/Objects/Object.h"
#include "Shared/Foundation/PacketData.h"

class BatteryObject : public Object
{
public:
  using Object::Object;

  // The charge as a float.
  void WriteClassData(PacketData& record) const override { record.AddFloat(mCharge); }
  int ReadClassData(PacketData& record, const SaveTranslation&) override
  {
    mCharge = record.GetFloat();
    return record.IsBad() ? -1 : 0;
  }

  float mCharge = 0.0f;
};
