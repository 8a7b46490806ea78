/*
 * Supplies packets for the protocol tests to decode, encode again, cut and mutate. Samples maps an
 * id and sub-type pair to a Writer, and Build puts the header in front of what that Writer
 * appends, so each call gives a new packet that a test may change. The fields are written with
 * plain PacketData calls and not with the client's encoders, so an error that an encoder and its
 * decoder share still shows. The functions are inline because more than one test source includes
 * them.
 */
#pragma once
// One well-formed sample of every message a client sends, written field by field as the Parts give
// them, for the catalogue's decoder tests and the encoder tests.

#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"

#include <functional>
#include <map>
#include <utility>

namespace ClientMessageSamples
{
using Writer = std::function<void(PacketData&)>;

// The header is one byte for kNoSubType and two otherwise, and tests that decode directly must set
// the read position to match. For example, eWireRemove with two ints gives 2 + 8 = 10 bytes.
inline PacketData Build(uint8_t id, int16_t subType, const Writer& fields)
{
  PacketData packet;
  packet.AddByte(id);
  if (subType != kNoSubType)
    packet.AddByte(static_cast<uint8_t>(subType));
  // A message without fields still needs a Writer with an empty body, since calling an empty
  // std::function throws.
  fields(packet);
  return packet;
}

// The count is in fields, not bytes. The default is finite and above zero, so it also passes where
// a decoder refuses zero, as for a cube size or an amount.
inline void Floats(PacketData& p, int n, float value = 1.5f)
{
  for (int i = 0; i < n; ++i)
    p.AddFloat(value);
}

// The default is a small positive number, which suits the fields that are range-checked, such as
// the three grid counts of the cube messages.
inline void Ints(PacketData& p, int n, int32_t value = 2)
{
  for (int i = 0; i < n; ++i)
    p.AddInt(value);
}

// Writes a login as far as the name and leaves the account to the caller. On its own it decodes as
// eCutAfterVersion; with an account of -1 after it the login is complete, and any other account
// needs a token and two more numbers.
inline void LoginHead(PacketData& p)
{
  // Neighbouring bytes differ (0, 7, 14 and so on), so a shifted or swapped byte shows up when the
  // encoded login is compared with the sample.
  for (uint32_t i = 0; i < kLoginConstantSize; ++i)
    p.AddByte(uint8_t(i * 7));
  // The decoder goes on to the version only when this marker is zero.
  p.AddByte(0);
  p.AddInt(kProtocolVersion);
  p.AddString("Ann");
}

// One well-formed sample of every message a client sends, in its longest common form.
inline const std::map<std::pair<int, int>, Writer>& Samples()
{
  // Counts inside a sample must fit the data behind them. In eMineVoxels the corner count 8 goes
  // with 8 * 3 = 24 floats; in eChunkCacheHits 9 answers need 2 bitmap bytes, and 0xFF and 1 set
  // bits 0 to 8. In ePosition the flag byte 3 includes bit 2, which calls for the second of the
  // two trailing floats. Keys must be unique, because the map silently drops a second entry with
  // the same key.
  static const std::map<std::pair<int, int>, Writer> samples = {
    {{eInit, kNoSubType}, [](PacketData& p) { LoginHead(p); p.AddInt(42); p.AddString("token"); p.AddUInt(10000); p.AddUInt(500); }},
    {{ePosition, kNoSubType}, [](PacketData& p) { Floats(p, 8); p.AddByte(3); Floats(p, 2); }},
    {{eChat, kNoSubType}, [](PacketData& p) { p.AddString("!help"); }},
    {{eWeaponFire, eProjectileFire}, [](PacketData& p) { Ints(p, 3); Floats(p, 10); }},
    {{eWeaponFire, eMeleeAttack}, [](PacketData& p) { p.AddInt(5); Floats(p, 6); p.AddByte(1); p.AddByte(1); Floats(p, 3); p.AddInt(9); Floats(p, 3); }},
    {{eReloadWeapon, eReload}, [](PacketData& p) { p.AddInt(5); }},
    {{eReloadWeapon, eChangeAmmo}, [](PacketData& p) { Ints(p, 2); }},
    {{eReloadWeapon, eWeaponSwap}, [](PacketData& p) { p.AddInt(5); }},
    {{eMining, eMineVoxels}, [](PacketData& p) { p.AddByte(3); Ints(p, 3); p.AddUInt(8); Floats(p, 24); }},
    {{eMining, ePlaceVoxels}, [](PacketData& p) { p.AddInt(6); p.AddByte(2); p.AddFloat(2); Ints(p, 6); }},
    {{eMining, eWireConnect}, [](PacketData& p) { Floats(p, 3); p.AddInt(7); Floats(p, 3); p.AddInt(0); }},
    {{eMining, eWireRemove}, [](PacketData& p) { Ints(p, 2); }},
    {{eMining, eAddCubes}, [](PacketData& p) { p.AddByte(1); p.AddInt(6); Floats(p, 4); Ints(p, 3); }},
    {{eMining, eRemoveCubes}, [](PacketData& p) { p.AddByte(1); Floats(p, 4); Ints(p, 3); }},
    {{eCrafting, eStartCrafting}, [](PacketData& p) { p.AddInt(0); p.AddFloat(2); }},
    {{eCrafting, eCancelCrafting}, [](PacketData&) {}},
    {{eUserOptions, eViewRange}, [](PacketData& p) { Floats(p, 2, 300); }},
    {{eUserOptions, eFileRequest}, [](PacketData& p) { p.AddUInt(2); p.AddString("a.as"); p.AddString("b.dds"); }},
    {{eUserOptions, eMapFlow}, [](PacketData& p) { p.AddByte(1); }},
    {{eInteract, eInteractTarget}, [](PacketData& p) { p.AddByte(2); Ints(p, 2); }},
    {{eInteract, eInteractRequest}, [](PacketData& p) { p.AddByte(3); p.AddInt(4); p.AddByte(1); }},
    {{eInteract, eGrappleDetach}, [](PacketData&) {}},
    {{eInteract, eSmelter}, [](PacketData& p) { p.AddByte(0); p.AddInt(0); p.AddInt(3); p.AddFloat(1); }},
    {{eInteract, eGenerator}, [](PacketData& p) { p.AddByte(1); p.AddInt(77); p.AddFloat(0); }},
    {{eInteract, eContainer}, [](PacketData& p) { p.AddByte(0); p.AddByte(1); p.AddInt(77); p.AddFloat(1); }},
    {{eInteract, eTrade}, [](PacketData& p) { p.AddByte(0); p.AddByte(1); p.AddInt(77); p.AddFloat(1); }},
    {{eInteract, eRespawn}, [](PacketData&) {}},
    {{eInteract, eVendor}, [](PacketData& p) { p.AddByte(0); p.AddByte(3); p.AddInt(77); p.AddFloat(1); }},
    {{eInteract, eCloseMenu}, [](PacketData&) {}},
    {{eInventory, eUseItem}, [](PacketData& p) { p.AddInt(1); p.AddFloat(0.5f); }},
    // The second vector is always written as zero.
    {{eInventory, ePlaceObject}, [](PacketData& p) { p.AddByte(0); Floats(p, 3); Floats(p, 3, 0.0f); p.AddFloat(1.5f); p.AddInt(77); }},
    {{eInventory, eItemAction}, [](PacketData& p) { p.AddInt(77); }},
    {{eInventory, eDropItem}, [](PacketData& p) { p.AddByte(5); p.AddInt(0x00010002); p.AddInt(30); }},
    {{eStatusRequest, eServerStatus}, [](PacketData& p) { p.AddByte(1); }},
    {{eStatusRequest, ePlayerStats}, [](PacketData& p) { p.AddByte(1); }},
    {{eJump, eCorrectionAck}, [](PacketData&) {}},
    {{eJump, eJumpAction}, [](PacketData&) {}},
    {{ePlayerInfo, eFlashlight}, [](PacketData& p) { p.AddByte(1); }},
    {{ePlayerInfo, eNoclip}, [](PacketData& p) { p.AddByte(1); }},
    {{ePlayerInfo, eHotkey}, [](PacketData& p) { p.AddInt(5); p.AddByte(1); p.AddInt(3); }},
    {{ePlayerInfo, eRadarBeacon}, [](PacketData& p) { p.AddByte(0); }},
    {{ePlayerInfo, eEditMode}, [](PacketData& p) { p.AddByte(1); }},
    {{ePlayerInfo, eLoaded}, [](PacketData&) {}},
    {{ePlayerInfo, eCreatePlayer}, [](PacketData& p) { p.AddInt(1); }},
    {{eFileTransfer, kNoSubType}, [](PacketData&) {}},
    {{eClientCallback, eActionFired}, [](PacketData& p) { p.AddString("Use"); p.AddByte(0); }},
    {{eClientCallback, eEventFired}, [](PacketData& p) { p.AddInt(4); }},
    {{eClientCallback, eQuestSoundDone}, [](PacketData& p) { p.AddInt(4); }},
    {{eAdminCommand, eAdminNoclip}, [](PacketData&) {}},
    {{eAdminCommand, eAdminNoclipRestriction}, [](PacketData&) {}},
    {{eAdminCommand, eAdminSlay}, [](PacketData& p) { p.AddString("Bob"); p.AddString("for cheating"); }},
    {{eAdminCommand, eAdminKick}, [](PacketData&) {}},
    {{eAdminCommand, eAdminBan}, [](PacketData&) {}},
    {{eAdminCommand, eAdminUnban}, [](PacketData&) {}},
    {{eAdminCommand, eAdminBanList}, [](PacketData&) {}},
    {{eObjectRequest, eObjectInfo}, [](PacketData& p) { p.AddInt(12); }},
    {{eObjectRequest, eChunkCacheHits}, [](PacketData& p) { p.AddUInt(9); p.AddUInt(2); p.AddByte(0xFF); p.AddByte(1); }},
    {{eClockEcho, eClockEchoValue}, [](PacketData& p) { p.AddInt(1234); }},
  };
  return samples;
}

} // namespace ClientMessageSamples
