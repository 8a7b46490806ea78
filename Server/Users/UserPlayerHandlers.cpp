// Handlers of the dispatch table for the messages about the user's player: each decodes the
// message and hands it to the player, which checks it against what it holds. Without a player
// (it has not entered the game) the message is ignored.
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
template <class Packet>
void ToPlayer(PacketData& message, Player* player, void (Player::*handle)(const Packet&))
{
  Packet packet;
  if (player != nullptr && Decode(message, packet) == 0)
    (player->*handle)(packet);
}
} // namespace

void User::ReceiveUnload(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleUnload);
}

void User::ReceiveChangeAmmo(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleChangeAmmo);
}

void User::ReceiveWeaponSwap(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleWeaponSwap);
}

// A recipe the content does not have is a refused message.
void User::ReceiveStartCrafting(PacketData& message)
{
  StartCraftingPacket packet;
  if (mPlayer == nullptr || Decode(message, packet) < 0)
    return;
  if (gMaterials == nullptr || gMaterials->GetRecipe(static_cast<uint32_t>(packet.mRecipe)) == nullptr)
  {
    RefuseWith(ErrorLog::eError, "Invalid recipeID used for crafting from: " + mName);
    return;
  }
  mPlayer->HandleStartCrafting(packet);
}

void User::ReceiveCancelCrafting(PacketData&)
{
  if (mPlayer != nullptr)
    mPlayer->HandleCancelCrafting();
}

void User::ReceiveUseItem(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleUseItem);
}

void User::ReceivePlaceObject(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandlePlaceObject);
}

void User::ReceiveItemAction(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleItemAction);
}

void User::ReceiveDropItem(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleDropItem);
}

void User::ReceiveHotkey(PacketData& message)
{
  ToPlayer(message, mPlayer, &Player::HandleHotkey);
}
