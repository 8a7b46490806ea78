/*
 * Lists the client messages by id and sub-type and test-decodes a packet against that list.
 * CheckClientMessage rewinds the packet, reads the id and, where HasSubType asks for it, a second
 * byte, then finds the row for the pair and runs its check on what follows. The checks decode into
 * a local message that is thrown away, so only success or failure comes out. The table and
 * HasSubType must agree on which ids carry a sub-type.
 */
#include "Shared/Protocol/ClientMessageTable.h"

#include <array>

#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
// The Message type selects the Decode overload. Reading starts right after the id and sub-type,
// and a negative result rejects the packet.
template <class Message>
int Check(PacketData& packet)
{
  Message message;
  return Decode(packet, message);
}

// Accepts without reading on, so the packet's position stays just behind the sub-type.
int CheckNothing(PacketData&)
{
  return 0;
}

// DecodeInit answers with an enum instead of an int; every outcome other than eComplete becomes
// -1, the failure value the table's callers test for.
int CheckInit(PacketData& packet)
{
  InitPacket message;
  return DecodeInit(packet, message) == InitDecode::eComplete ? 0 : -1;
}

// Shares its message type with CheckPlace. Only the last argument separates them, false here and
// true there, so the plain Check template cannot serve either.
int CheckMine(PacketData& packet)
{
  MineVoxelsPacket message;
  return Decode(packet, message, false);
}

int CheckPlace(PacketData& packet)
{
  MineVoxelsPacket message;
  return Decode(packet, message, true);
}

// The flag is true for adding and false in CheckRemoveCubes; both decode into the same
// CubesPacket.
int CheckAddCubes(PacketData& packet)
{
  CubesPacket message;
  return Decode(packet, message, true);
}

int CheckRemoveCubes(PacketData& packet)
{
  CubesPacket message;
  return Decode(packet, message, false);
}

int CheckChunkCacheHits(PacketData& packet)
{
  ChunkCacheHitsPacket message;
  return Decode(packet, message);
}

// Container messages carry one more sub-type byte: only transfers (0) exist.
int CheckContainer(PacketData& packet)
{
  // This is the third byte of the message, after the id and eContainer. The IsBad test below
  // covers both a wrong value and a byte that could not be read, and stops before the transfer is
  // decoded.
  if (packet.GetByte() != 0)
    packet.MarkBad("container sub-type unknown");
  return packet.IsBad() ? -1 : Check<TransferPacket>(packet);
}

// The file-transfer manager reads its own group.
int CheckFileTransfer(PacketData&)
{
  return 0;
}

// Each row gives id, sub-type, name and check. The lookup returns the first match, so a second row
// with the same pair would never be reached. The name need not match the decoded type:
// ReloadPacket and WeaponSwapPacket both decode as WeaponPacket.
constexpr std::array kMessages = {
  ClientMessageInfo{eInit, kNoSubType, "InitPacket", CheckInit},
  ClientMessageInfo{ePosition, kNoSubType, "PositionPacket", Check<PositionPacket>},
  ClientMessageInfo{eChat, kNoSubType, "ChatPacket", Check<ChatPacket>},
  ClientMessageInfo{eWeaponFire, eProjectileFire, "ProjectileFirePacket", Check<ProjectileFirePacket>},
  ClientMessageInfo{eWeaponFire, eMeleeAttack, "MeleeAttackPacket", Check<MeleeAttackPacket>},
  ClientMessageInfo{eReloadWeapon, eReload, "ReloadPacket", Check<WeaponPacket>},
  ClientMessageInfo{eReloadWeapon, eChangeAmmo, "ChangeAmmoPacket", Check<ChangeAmmoPacket>},
  ClientMessageInfo{eReloadWeapon, eWeaponSwap, "WeaponSwapPacket", Check<WeaponPacket>},
  ClientMessageInfo{eMining, eMineVoxels, "MineVoxelsPacket", CheckMine},
  ClientMessageInfo{eMining, ePlaceVoxels, "PlaceVoxelsPacket", CheckPlace},
  ClientMessageInfo{eMining, eWireConnect, "WireConnectPacket", Check<WireConnectPacket>},
  ClientMessageInfo{eMining, eWireRemove, "WireRemovePacket", Check<WireRemovePacket>},
  ClientMessageInfo{eMining, eAddCubes, "AddCubesPacket", CheckAddCubes},
  ClientMessageInfo{eMining, eRemoveCubes, "RemoveCubesPacket", CheckRemoveCubes},
  ClientMessageInfo{eCrafting, eStartCrafting, "StartCraftingPacket", Check<StartCraftingPacket>},
  ClientMessageInfo{eCrafting, eCancelCrafting, "CancelCraftingPacket", CheckNothing},
  ClientMessageInfo{eUserOptions, eViewRange, "ViewRangeRequestPacket", Check<ViewRangePacket>},
  ClientMessageInfo{eUserOptions, eFileRequest, "FileRequestPacket", Check<FileRequestPacket>},
  ClientMessageInfo{eUserOptions, eMapFlow, "MapFlowPacket", Check<FlagPacket>},
  ClientMessageInfo{eInteract, eInteractTarget, "InteractTargetPacket", Check<InteractTargetPacket>},
  ClientMessageInfo{eInteract, eInteractRequest, "InteractRequestPacket", Check<InteractRequestPacket>},
  ClientMessageInfo{eInteract, eGrappleDetach, "GrappleDetachPacket", CheckNothing},
  ClientMessageInfo{eInteract, eSmelter, "SmelterPacket", Check<SmelterPacket>},
  ClientMessageInfo{eInteract, eGenerator, "GeneratorPacket", Check<GeneratorPacket>},
  ClientMessageInfo{eInteract, eContainer, "ContainerTransferPacket", CheckContainer},
  ClientMessageInfo{eInteract, eTrade, "TradePacket", Check<TradePacket>},
  ClientMessageInfo{eInteract, eRespawn, "RespawnPacket", CheckNothing},
  ClientMessageInfo{eInteract, eVendor, "VendorPacket", Check<VendorPacket>},
  ClientMessageInfo{eInteract, eCloseMenu, "CloseMenuPacket", CheckNothing},
  ClientMessageInfo{eInventory, eUseItem, "UseItemPacket", Check<UseItemPacket>},
  ClientMessageInfo{eInventory, ePlaceObject, "PlaceObjectPacket", Check<PlaceObjectPacket>},
  ClientMessageInfo{eInventory, eItemAction, "ItemActionPacket", Check<ItemActionPacket>},
  ClientMessageInfo{eInventory, eDropItem, "DropItemPacket", Check<DropItemPacket>},
  ClientMessageInfo{eStatusRequest, eServerStatus, "ServerStatusRequestPacket", Check<FlagPacket>},
  ClientMessageInfo{eStatusRequest, ePlayerStats, "PlayerStatsRequestPacket", Check<FlagPacket>},
  ClientMessageInfo{eJump, eCorrectionAck, "CorrectionAckPacket", CheckNothing},
  ClientMessageInfo{eJump, eJumpAction, "JumpPacket", CheckNothing},
  ClientMessageInfo{ePlayerInfo, eFlashlight, "PlayerInfoFlashlightPacket", Check<FlagPacket>},
  ClientMessageInfo{ePlayerInfo, eNoclip, "PlayerInfoNoclipPacket", Check<FlagPacket>},
  ClientMessageInfo{ePlayerInfo, eHotkey, "PlayerInfoHotkeyPacket", Check<HotkeyPacket>},
  ClientMessageInfo{ePlayerInfo, eRadarBeacon, "PlayerInfoBeaconPacket", Check<FlagPacket>},
  ClientMessageInfo{ePlayerInfo, eEditMode, "PlayerInfoEditModePacket", Check<FlagPacket>},
  ClientMessageInfo{ePlayerInfo, eLoaded, "PlayerInfoLoadedPacket", CheckNothing},
  ClientMessageInfo{ePlayerInfo, eCreatePlayer, "PlayerInfoCreatePlayerPacket", Check<CreatePlayerPacket>},
  ClientMessageInfo{eFileTransfer, kNoSubType, "FileTransferPacket", CheckFileTransfer},
  ClientMessageInfo{eClientCallback, eActionFired, "ActionFiredPacket", Check<ActionFiredPacket>},
  ClientMessageInfo{eClientCallback, eEventFired, "EventFiredPacket", Check<IntPacket>},
  ClientMessageInfo{eClientCallback, eQuestSoundDone, "QuestSoundDonePacket", Check<IntPacket>},
  ClientMessageInfo{eAdminCommand, eAdminNoclip, "AdminNoclip", CheckNothing},
  ClientMessageInfo{eAdminCommand, eAdminNoclipRestriction, "AdminNoclipRestriction", CheckNothing},
  ClientMessageInfo{eAdminCommand, eAdminSlay, "AdminSlay", Check<SlayPacket>},
  ClientMessageInfo{eAdminCommand, eAdminKick, "AdminKick", CheckNothing},
  ClientMessageInfo{eAdminCommand, eAdminBan, "AdminBan", CheckNothing},
  ClientMessageInfo{eAdminCommand, eAdminUnban, "AdminUnban", CheckNothing},
  ClientMessageInfo{eAdminCommand, eAdminBanList, "AdminBanList", CheckNothing},
  ClientMessageInfo{eObjectRequest, eObjectInfo, "ObjectInfoRequestPacket", Check<IntPacket>},
  ClientMessageInfo{eObjectRequest, eChunkCacheHits, "ChunkCacheHitsPacket", CheckChunkCacheHits},
  ClientMessageInfo{eClockEcho, eClockEchoValue, "ClockEchoPacket", Check<IntPacket>},
};
} // namespace

// The span views a constant with static lifetime, so it and the row pointers returned below stay
// valid and need no freeing.
std::span<const ClientMessageInfo> ClientMessages()
{
  return kMessages;
}

// The four ids excluded here are exactly the rows with kNoSubType; a new row of that kind needs
// its id added, or its first payload byte would be taken for a sub-type. An unknown id gives true
// and then fails the lookup.
bool HasSubType(uint8_t id)
{
  return id != eInit && id != ePosition && id != eChat && id != eFileTransfer;
}

const ClientMessageInfo* FindClientMessage(uint8_t id, int16_t subType)
{
  for (const ClientMessageInfo& info : kMessages)
    if (info.mId == id && info.mSubType == subType)
      return &info;
  return nullptr;
}

// Null covers three cases alike: the id or sub-type could not be read, the pair is not listed, or
// the check failed.
const ClientMessageInfo* CheckClientMessage(PacketData& packet)
{
  // Starts at the id whatever was read before. The check moves the position on, so a caller that
  // decodes the packet afterwards has to set it again.
  packet.mPosition = 0;
  uint8_t id = packet.GetByte();
  int16_t subType = HasSubType(id) ? packet.GetByte() : kNoSubType;
  // Tested before the lookup, so a value from a failed read is never matched against the table.
  if (packet.IsBad())
    return nullptr;
  const ClientMessageInfo* info = FindClientMessage(id, subType);
  if (!info || info->mCheck(packet) < 0)
    return nullptr;
  return info;
}
