/*
 * Keeps the vendors' last decoded price lists and answers unit prices and entry worths from them,
 * with 0 for whatever the lists lack.
 */
#include "Client/Windows/PriceTable.h"

#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
float Entry(const std::vector<float>& list, int64_t index)
{
  // The 64-bit comparison lets a negative or oversized index fall through to 0: a list of three
  // prices answers for 0 to 2 only.
  return index >= 0 && index < int64_t(list.size()) ? list[size_t(index)] : 0.0f;
}
} // namespace

int PriceTable::Receive(PacketData& message)
{
  // Decoding goes into a local so that a message failing halfway leaves the old prices whole.
  InteractMessages::ItemValueLists lists;
  if (InteractMessages::Decode(message, lists) < 0)
  {
    LOG_WARNING("The vendor's item values are damaged; the prices stay as they were");
    return -1;
  }
  mLists = std::move(lists);
  return 0;
}

float PriceTable::GetPrice(ObjectID id, bool half) const
{
  float price = 0.0f;
  if (id.mType == eAmmo)
  {
    const AmmoRef ammo = AmmoRef::FromPacked(id.mID);
    if (ammo.mType >= 0 && size_t(ammo.mType) < mLists.mAmmo.size())
      price = Entry(mLists.mAmmo[size_t(ammo.mType)], ammo.mSubType);
  }
  else if (IsObjectType(id.mType))
    price = Entry(mLists.mFlat[size_t(id.mType)], int64_t(id.mID));
  return half ? price * 0.5f : price;
}

float PriceTable::GetWorth(const UniversalObject& entry, bool half) const
{
  return entry.GetAmountFloat() * GetPrice(entry.mTypeID, half);
}
