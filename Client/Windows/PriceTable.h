#pragma once
// What vendors pay and ask for each item type, as the server last sent it (12/10/1): a unit price
// per type id for materials, products, usable items, weapons, armor and world objects, and per
// ammunition type and sub-type for ammunition. Prices are per unit of amount for materials,
// products and usable items, per cartridge for ammunition, per piece otherwise; what the table
// lacks is worth 0. Main thread.

#include "Shared/Content/ObjectID.h"
#include "Shared/Protocol/InteractMessages.h"

class PacketData;
class UniversalObject;

class PriceTable
{
public:
  // Replaces the prices with the message's; a damaged message is logged and changes nothing. 0 or -1.
  int Receive(PacketData& message);
  // The unit price of the type, halved when asked (what a vendor pays).
  float GetPrice(ObjectID id, bool half) const;
  // The price of the whole entry: its amount (materials, products, usable items), its count
  // (ammunition) or one piece, times the unit price.
  float GetWorth(const UniversalObject& entry, bool half) const;

  InteractMessages::ItemValueLists mLists;
};
