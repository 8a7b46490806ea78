// Every client message the encoders write reads back through the catalogue's decoder, and
// re-encoding a decoded sample gives the sample's bytes: the two sides agree field for field.

#include "ClientMessageSamples.h"

#include <gtest/gtest.h>

namespace
{
using namespace ClientMessageSamples;
using ReEncoder = std::function<PacketData(PacketData& reader, uint8_t id, int16_t sub)>;

// Decodes the sample's fields and writes the message again with the client's writer.
template <class Message, class Write, class... Flags>
ReEncoder Through(Write write, Flags... flags)
{
  // The lambda copies write and flags because the table keeps it long after Through has returned.
  // The id and sub-type go unused here: the writer puts its own header in front of the fields, and
  // the byte comparison in the test covers that header too.
  return [=](PacketData& reader, uint8_t, int16_t) {
    Message message;
    // An ASSERT needs a function that returns void, so a failed decode is only recorded here and
    // the half-filled message is still encoded.
    EXPECT_EQ(Decode(reader, message, flags...), 0);
    return write(message);
  };
}

template <class Message>
ReEncoder Through()
{
  return Through<Message>([](const Message& message) { return Encode(message); });
}

// A record that several messages share: the writer takes the message's id and sub-type.
template <class Message>
ReEncoder Shared()
{
  // Unlike Through, this passes the header values on, since one record type such as FlagPacket
  // serves several id and sub-type pairs and cannot tell which one it came from.
  return [](PacketData& reader, uint8_t id, int16_t sub) {
    Message message;
    EXPECT_EQ(Decode(reader, message), 0);
    // The cast loses nothing as long as Shared is used just for entries that have a real sub-type,
    // as the table does; kNoSubType must not reach it.
    return Encode(id, static_cast<uint8_t>(sub), message);
  };
}

template <class Message, class Sub>
ReEncoder WithSub(Sub sub, bool withMaterial)
{
  // The sub-type goes to the writer and the flag to the decoder. Both must agree: the eAddCubes
  // sample has one int more than eRemoveCubes, so a wrong flag shifts the fields that follow.
  return Through<Message>([sub](const Message& message) { return Encode(sub, message); }, withMaterial);
}

PacketData Init(PacketData& reader, uint8_t, int16_t)
{
  InitPacket login;
  EXPECT_EQ(DecodeInit(reader, login), InitDecode::eComplete);
  return Encode(login);
}

// TransferPacket starts after the leading zero byte, so that byte is read here and
// EncodeContainerTransfer has to write it again for the bytes to match.
PacketData ContainerTransfer(PacketData& reader, uint8_t, int16_t)
{
  EXPECT_EQ(reader.GetByte(), 0);
  TransferPacket transfer;
  EXPECT_EQ(Decode(reader, transfer), 0);
  return EncodeContainerTransfer(transfer);
}

// A message with fields that is left out of this table is taken for one without fields, and the
// test then fails because its sample is longer than a bare header.
const std::map<std::pair<int, int>, ReEncoder>& ReEncoders()
{
  static const std::map<std::pair<int, int>, ReEncoder> table = {
    {{eInit, kNoSubType}, Init},
    {{ePosition, kNoSubType}, Through<PositionPacket>()},
    {{eChat, kNoSubType}, Through<ChatPacket>()},
    {{eWeaponFire, eProjectileFire}, Through<ProjectileFirePacket>()},
    {{eWeaponFire, eMeleeAttack}, Through<MeleeAttackPacket>()},
    {{eReloadWeapon, eReload}, Through<WeaponPacket>([](const WeaponPacket& m) { return Encode(eReload, m); })},
    {{eReloadWeapon, eChangeAmmo}, Through<ChangeAmmoPacket>()},
    {{eReloadWeapon, eWeaponSwap}, Through<WeaponPacket>([](const WeaponPacket& m) { return Encode(eWeaponSwap, m); })},
    {{eMining, eMineVoxels}, WithSub<MineVoxelsPacket>(eMineVoxels, false)},
    {{eMining, ePlaceVoxels}, WithSub<MineVoxelsPacket>(ePlaceVoxels, true)},
    {{eMining, eWireConnect}, Through<WireConnectPacket>()},
    {{eMining, eWireRemove}, Through<WireRemovePacket>()},
    {{eMining, eAddCubes}, WithSub<CubesPacket>(eAddCubes, true)},
    {{eMining, eRemoveCubes}, WithSub<CubesPacket>(eRemoveCubes, false)},
    {{eCrafting, eStartCrafting}, Through<StartCraftingPacket>()},
    {{eUserOptions, eViewRange}, Through<ViewRangePacket>()},
    {{eUserOptions, eFileRequest}, Through<FileRequestPacket>()},
    {{eUserOptions, eMapFlow}, Shared<FlagPacket>()},
    {{eInteract, eInteractTarget}, Through<InteractTargetPacket>()},
    {{eInteract, eInteractRequest}, Through<InteractRequestPacket>()},
    {{eInteract, eSmelter}, Through<SmelterPacket>()},
    {{eInteract, eGenerator}, Through<GeneratorPacket>()},
    {{eInteract, eContainer}, ContainerTransfer},
    {{eInteract, eTrade}, Through<TradePacket>()},
    {{eInteract, eVendor}, Through<VendorPacket>()},
    {{eInventory, eUseItem}, Through<UseItemPacket>()},
    {{eInventory, ePlaceObject}, Through<PlaceObjectPacket>()},
    {{eInventory, eItemAction}, Through<ItemActionPacket>()},
    {{eInventory, eDropItem}, Through<DropItemPacket>()},
    {{eStatusRequest, eServerStatus}, Shared<FlagPacket>()},
    {{eStatusRequest, ePlayerStats}, Shared<FlagPacket>()},
    {{ePlayerInfo, eFlashlight}, Shared<FlagPacket>()},
    {{ePlayerInfo, eNoclip}, Shared<FlagPacket>()},
    {{ePlayerInfo, eHotkey}, Through<HotkeyPacket>()},
    {{ePlayerInfo, eRadarBeacon}, Shared<FlagPacket>()},
    {{ePlayerInfo, eEditMode}, Shared<FlagPacket>()},
    {{ePlayerInfo, eCreatePlayer}, Through<CreatePlayerPacket>()},
    {{eClientCallback, eActionFired}, Through<ActionFiredPacket>()},
    {{eClientCallback, eEventFired}, Shared<IntPacket>()},
    {{eClientCallback, eQuestSoundDone}, Shared<IntPacket>()},
    {{eAdminCommand, eAdminSlay}, Through<SlayPacket>()},
    {{eObjectRequest, eObjectInfo}, Shared<IntPacket>()},
    {{eObjectRequest, eChunkCacheHits}, Through<ChunkCacheHitsPacket>()},
    {{eClockEcho, eClockEchoValue}, Shared<IntPacket>()},
  };
  return table;
}

TEST(ClientMessageEncoders, DecodedSamplesEncodeToTheirOwnBytes)
{
  for (const ClientMessageInfo& info : ClientMessages())
  {
    // The call to at throws when a catalogue entry has no sample, so a new entry needs one before
    // this test can run through.
    PacketData sample = Build(info.mId, info.mSubType, Samples().at({info.mId, info.mSubType}));
    auto encoder = ReEncoders().find({info.mId, info.mSubType});
    if (encoder == ReEncoders().end())
    {
      // Messages without fields: the id and sub-type are the whole message.
      EXPECT_EQ(StartClientMessage(info.mId, info.mSubType).mData, sample.mData) << info.mName;
      // Without this the code below would call through the end iterator.
      continue;
    }
    PacketData reader = sample;
    // Decoders expect the read position just behind the header: 1 for eChat, which has an id
    // alone, and 2 for eMining, which has a sub-type as well.
    reader.mPosition = info.mSubType == kNoSubType ? 1 : 2;
    PacketData encoded = encoder->second(reader, info.mId, info.mSubType);
    EXPECT_EQ(encoded.mData, sample.mData) << info.mName;
    // The addresses are compared, so the encoded bytes must lead to this very catalogue entry and
    // not just to some accepted message.
    EXPECT_EQ(CheckClientMessage(encoded), &info) << info.mName;
  }
}

TEST(ClientMessageEncoders, ShortFormsOfMessagesWithOptionalFieldsReadBack)
{
  PositionPacket still{Fpt3(1, 2, 3), Fpt3(), 0.5f, 0.25f, 1, 0.0f, false, 0.0f};
  PacketData position = Encode(still);
  // After the id come eight floats, the flag byte and one trailing float: 32 + 1 + 4 = 37. The
  // sample carries a second trailing float, which is left out when there is no impact.
  EXPECT_EQ(position.Size(), 1u + 37u);
  PlaceObjectPacket carried{true, Fpt3(4, 5, 6), 1.0f, 0};
  PacketData place = Encode(carried);
  // The flag byte and seven floats give 1 + 28 = 29 bytes behind the two header bytes; the int
  // that ends the sample's form is not written when the flag is set.
  EXPECT_EQ(place.Size(), 2u + 29u);
  // Just the name is set, so the struct's defaults must by themselves make a login that the
  // decoder takes as complete.
  InitPacket singlePlayer;
  singlePlayer.mName = "Ann";
  PacketData login = Encode(singlePlayer);
  for (PacketData* message : {&position, &place, &login})
    EXPECT_NE(CheckClientMessage(*message), nullptr);
}
} // namespace
