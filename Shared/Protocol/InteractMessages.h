#pragma once
// The server-to-client messages of interaction: parties, the choice of a target and the windows
// it opens, requests between players, trades, vendors and the building a player picks up to
// carry, with the ids of UserMessages. Each encoder builds its message in a fresh PacketData (byte 0 the id, byte 1 the
// sub-type, fields little-endian, strings NUL-terminated); the user's senders deliver them,
// reliable ordered on channel 0 unless a sender says otherwise.

#include "Shared/Foundation/PacketData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ObjectArray;

namespace InteractMessages
{
// Sub-types of UserMessages::ePlayerStatus.
enum PlayerStatusSub : uint8_t
{
  ePartyId = 0, // int32 party id of the user's player (0 none)
};

// Sub-types of UserMessages::eUserEvent (the others are UserMessages').
enum UserEventSub : uint8_t
{
  eGrappleDetached = 0, // int32 account id of the releasing user
  eUserParty = 1,       // int32 player id, int32 party id (0 none)
  ePartyInfo = 4,       // int32 party id, string name
  ePartyRenamed = 5,    // int32 party id, string new name
  ePartyRemoved = 6,    // int32 party id
};

// Sub-types of UserMessages::eInventoryItems.
enum InventorySub : uint8_t
{
  eCarriedObject = 7, // int32 object type index, float scale
};

// Sub-types of UserMessages::eWindow (the others are UserMessages').
enum WindowSub : uint8_t
{
  ePlayerMenu = 1,   // int32 the chosen player's id
  eRequest = 2,      // uint8 kind (RequestKind), int32 the asking user's account id
  eObjectWindow = 3, // int32 object type index
  eTradeOpen = 8,    // string the other trader's name
  eTrade = 9,        // sub-sub-types eTradeState, eTradeClosed
  eVendor = 10,      // sub-sub-types eVendorInventory .. eVendorOpen
  eCloseMenu = 255,  // nothing
};

enum TradeSub : uint8_t
{
  eTradeState = 0,  // own offer, other offer (uint32 n, n item records each), uint8 own state, uint8 other
  eTradeClosed = 1, // nothing
};

enum VendorSub : uint8_t
{
  eVendorInventory = 0, // sell offer, buy offer, vendor goods: three item-array records
  eItemValues = 1,      // see ItemValueLists
  eVendorOpen = 2,      // nothing
};

// What a player asks another player to join: a party or a trade.
enum RequestKind : uint8_t
{
  ePartyRequest = 0,
  eTradeRequest = 1,
};

// The prices of every item kind: one flat list per ObjectType 0 to 6 (the ammunition and world
// object lists stay empty), then one list per ammunition type with a value per sub-type. On the
// wire: per flat list uint32 n and n float32, then uint32 count of ammunition lists and per list
// uint32 n and n float32.
struct ItemValueLists
{
  static constexpr size_t kFlatLists = 7;
  std::array<std::vector<float>, kFlatLists> mFlat;
  std::vector<std::vector<float>> mAmmo;
};

PacketData PartyId(int32_t partyId);
PacketData GrappleDetached(int32_t accountId);
PacketData UserParty(int32_t playerId, int32_t partyId);
PacketData PartyInfo(int32_t partyId, const std::string& name);
PacketData PartyRenamed(int32_t partyId, const std::string& name);
PacketData PartyRemoved(int32_t partyId);
PacketData CarriedObject(int32_t objectType, float scale);
PacketData PlayerMenu(int32_t playerId);
PacketData Request(RequestKind kind, int32_t accountId);
PacketData ObjectWindow(int32_t objectType);
PacketData TradeOpen(const std::string& otherName);
PacketData TradeState(const ObjectArray& own, const ObjectArray& other, uint8_t ownState, uint8_t otherState);
PacketData TradeClosed();
PacketData VendorInventory(const ObjectArray& sellOffer, const ObjectArray& buyOffer, const ObjectArray& goods);
PacketData ItemValues(const ItemValueLists& values);
// The client's reading of ItemValues: every count is checked against the bytes left; -1 when the
// message is short or a count passes its end (the lists are then partly filled and not to be used).
int Decode(PacketData& message, ItemValueLists& out);
PacketData VendorOpen();
PacketData CloseMenu();
} // namespace InteractMessages
