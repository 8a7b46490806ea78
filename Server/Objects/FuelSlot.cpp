#include "Server/Objects/FuelSlot.h"

#include "Server/Save/SaveTranslation.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Foundation/PacketData.h"

int FuelSlot::Read(PacketData& record, const SaveTranslation& translation)
{
  if (mItem.LoadInventoryObject(record, translation.mItems) < 0)
    return -1;
  // The windows fill a slot without an inventory id; such a slot is kept without one, so that
  // it saves the same after every load.
  if (!IsEmpty() && mItem.mInvID != 0)
    ObjectArray::ReserveID(mItem.mInvID);
  return 0;
}

void FuelSlot::Empty()
{
  ObjectArray::ReleaseID(mItem.mInvID);
  mItem = InventoryObject{eNoObjectType};
  mItem.mTypeID.mID = 0;
}
