#pragma once
// A power generator (class eGenerator): a fuel slot; its burning and power belong to the
// processing pass. States: 0 off, 1 running. Engine thread only.

#include "Server/Objects/FuelSlot.h"
#include "Server/Objects/Object.h"

class GeneratorObject : public Object
{
public:
  using Object::Object;

  // "Can not pick up active generator" while running, then "Empty fuel first".
  std::string PickupRefusal() const override;
  // The fuel slot.
  void WriteClassData(PacketData& record) const override { mFuel.Write(record); }
  int ReadClassData(PacketData& record, const SaveTranslation& translation) override
  {
    return mFuel.Read(record, translation);
  }

  FuelSlot mFuel;
};
