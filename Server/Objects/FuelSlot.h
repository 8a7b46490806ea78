#pragma once
// The fuel slot of furnaces and generators: one item stack, empty (type -1) when nothing burns.
// Saved as an inventory-object record. Engine thread only.

#include "Shared/Content/UniversalObject.h"

class PacketData;
struct SaveTranslation;

struct FuelSlot
{
  bool IsEmpty() const { return mItem.mTypeID.mType == eNoObjectType; }
  // The fuel is used up: count 0, no item, its inventory id given back.
  void Empty();
  void Write(PacketData& record) const { mItem.Write(record); }
  // The record through the save's table (fuel that no longer exists empties the slot); an
  // inventory id other than 0 is taken in the generator. 0, or -1 when the record does not read.
  int Read(PacketData& record, const SaveTranslation& translation);

  InventoryObject mItem{eNoObjectType};
};
