/*
 * Builds the messages for parties, player requests, trades, vendors and menus, and decodes the
 * vendor's price lists. The small helpers write the header and the common first fields, and each
 * public function appends what is left in wire order. Trade and vendor messages carry a third
 * header byte that picks the message within their sub-type. Item arrays write themselves through
 * ObjectArray::Save, so their layout is not decided here.
 */
#include "Shared/Protocol/InteractMessages.h"

#include "Shared/Content/ObjectArray.h"
#include "Shared/Protocol/UserMessages.h"

namespace InteractMessages
{
using UserMessages::ePlayerStatus;
using UserMessages::eUserEvent;
using UserMessages::eWindow;

namespace
{
PacketData Start(uint8_t id, uint8_t sub)
{
  PacketData message;
  message.AddByte(id);
  message.AddByte(sub);
  return message;
}

// The third byte is a sub-sub-type for trades and vendors, but Request uses it for its first
// field, the request kind.
PacketData Start(uint8_t id, uint8_t sub, uint8_t third)
{
  PacketData message = Start(id, sub);
  message.AddByte(third);
  return message;
}

PacketData WithInt(uint8_t id, uint8_t sub, int32_t value)
{
  PacketData message = Start(id, sub);
  message.AddInt(value);
  return message;
}

// PartyInfo and PartyRenamed share this layout, so only the sub-type byte tells them apart.
PacketData WithIdAndName(uint8_t id, uint8_t sub, int32_t value, const std::string& name)
{
  PacketData message = WithInt(id, sub, value);
  message.AddString(name);
  return message;
}

// The count is written even for an empty list, which then takes 4 bytes; ReadFloats relies on
// finding it.
void AddFloats(PacketData& message, const std::vector<float>& values)
{
  message.AddUInt(static_cast<uint32_t>(values.size()));
  for (float value : values)
    message.AddFloat(value);
}

// A count checked against the bytes left before the list is sized to it.
void ReadFloats(PacketData& message, std::vector<float>& values)
{
  // A count of 10 needs 40 bytes, so with 36 left the packet turns bad.
  values.resize(message.GetCount(sizeof(float)));
  for (float& value : values)
    value = message.GetFloat();
}
} // namespace

PacketData PartyId(int32_t partyId)
{
  return WithInt(ePlayerStatus, ePartyId, partyId);
}

PacketData GrappleDetached(int32_t accountId)
{
  return WithInt(eUserEvent, eGrappleDetached, accountId);
}

// PartyId names no player because it concerns the receiver's own; this one puts the player's id
// before the party's.
PacketData UserParty(int32_t playerId, int32_t partyId)
{
  PacketData message = WithInt(eUserEvent, eUserParty, playerId);
  message.AddInt(partyId);
  return message;
}

PacketData PartyInfo(int32_t partyId, const std::string& name)
{
  return WithIdAndName(eUserEvent, ePartyInfo, partyId, name);
}

PacketData PartyRenamed(int32_t partyId, const std::string& name)
{
  return WithIdAndName(eUserEvent, ePartyRenamed, partyId, name);
}

PacketData PartyRemoved(int32_t partyId)
{
  return WithInt(eUserEvent, ePartyRemoved, partyId);
}

PacketData CarriedObject(int32_t objectType, float scale)
{
  PacketData message = WithInt(UserMessages::eInventoryItems, eCarriedObject, objectType);
  message.AddFloat(scale);
  return message;
}

PacketData PlayerMenu(int32_t playerId)
{
  return WithInt(eWindow, ePlayerMenu, playerId);
}

PacketData Request(RequestKind kind, int32_t accountId)
{
  PacketData message = Start(eWindow, eRequest, kind);
  message.AddInt(accountId);
  return message;
}

PacketData ObjectWindow(int32_t objectType)
{
  return WithInt(eWindow, eObjectWindow, objectType);
}

PacketData TradeOpen(const std::string& otherName)
{
  PacketData message = Start(eWindow, eTradeOpen);
  message.AddString(otherName);
  return message;
}

// Own comes before other in both pairs, offers first and then states. The message is written from
// one trader's side, so the other trader's copy needs the arguments swapped.
PacketData TradeState(const ObjectArray& own, const ObjectArray& other, uint8_t ownState, uint8_t otherState)
{
  PacketData message = Start(eWindow, eTrade, eTradeState);
  own.Save(message);
  other.Save(message);
  message.AddByte(ownState);
  message.AddByte(otherState);
  return message;
}

PacketData TradeClosed()
{
  return Start(eWindow, eTrade, eTradeClosed);
}

// Nothing separates the three arrays, so the reader must load them in this same order, each record
// telling its own end.
PacketData VendorInventory(const ObjectArray& sellOffer, const ObjectArray& buyOffer, const ObjectArray& goods)
{
  PacketData message = Start(eWindow, eVendor, eVendorInventory);
  sellOffer.Save(message);
  buyOffer.Save(message);
  goods.Save(message);
  return message;
}

PacketData ItemValues(const ItemValueLists& values)
{
  PacketData message = Start(eWindow, eVendor, eItemValues);
  // No count of flat lists is written; both sides rely on kFlatLists, so changing it changes the
  // wire format. The ammunition lists vary in number and get a count. With every flat list empty
  // and no ammunition, the message is 3 + 7 x 4 + 4 = 35 bytes.
  for (const std::vector<float>& list : values.mFlat)
    AddFloats(message, list);
  message.AddUInt(static_cast<uint32_t>(values.mAmmo.size()));
  for (const std::vector<float>& list : values.mAmmo)
    AddFloats(message, list);
  return message;
}

// Reading starts after the third header byte, at the first flat list's count.
int Decode(PacketData& message, ItemValueLists& out)
{
  for (std::vector<float>& list : out.mFlat)
    ReadFloats(message, list);
  // Even an empty ammunition list takes 4 bytes for its own count, so that is the smallest size
  // per list: a count of 100 needs at least 400 bytes left. This bounds the outer resize before
  // any inner list is read.
  out.mAmmo.resize(message.GetCount(sizeof(uint32_t)));
  for (std::vector<float>& list : out.mAmmo)
    ReadFloats(message, list);
  return message.IsBad() ? -1 : 0;
}

PacketData VendorOpen()
{
  return Start(eWindow, eVendor, eVendorOpen);
}

PacketData CloseMenu()
{
  return Start(eWindow, eCloseMenu);
}
} // namespace InteractMessages
