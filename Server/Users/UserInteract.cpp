// The choice of an interaction target and the requests between players (message 8/0, 8/1, 8/2
// and 8/255), and the periodic refresh of the open window.

#include "Server/NPCs/NPC.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/BatteryObject.h"
#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Trade/Trade.h"
#include "Server/Users/Party.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/NPCData.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/World/ObjectData.h"

using InteractMessages::ePartyRequest;
using InteractMessages::eTradeRequest;

namespace
{
// Compared with the kind a client sends, so the numbers are part of the protocol and have to stay
// as they are.
enum TargetKind : uint8_t
{
  eTargetNPC = 0,
  eTargetPlayer = 1,
  eTargetObject = 2,
};

// Applies to objects only. For a dead NPC the same field means 0 for butchering and 1 for
// skinning.
enum ObjectAction : int32_t
{
  eUse = 0,
  ePickUp = 1,
  eOpenWindow = 2,
};

// Request numbers as the client sends them. eButcher and eSkin are also passed on as the mode of
// HarvestNPC, so they have to stay 0 and 1.
enum RequestType : uint8_t
{
  eButcher = 0,
  eSkin = 1,
  eInviteToParty = 2,
  eAccept = 3,
  eRefuse = 4,
  eLeaveParty = 5,
  eCreateParty = 6,
  ePickUpTarget = 7,
  eHarvestTarget = 8,
  eBusy = 9,
  eRenameParty = 10,
  eQuestAccepted = 11,
  eInviteToTrade = 12,
  eQuestCompleted = 13,
};

// Container types whose contents lie in the open: picking one up is all a user can do.
bool IsBundle(const ObjectData& type)
{
  return type.mObjectClass == ObjectClass::eContainer && type.mTransparentContainer;
}

// These four classes correspond to the casts in SendWindowState. A class added here needs a branch
// there, or its window opens without any state.
bool HasWindow(ObjectClass objectClass)
{
  return objectClass == ObjectClass::eFurnace || objectClass == ObjectClass::eContainer ||
         objectClass == ObjectClass::eGenerator || objectClass == ObjectClass::eBattery;
}

// Writes the item into a buffer of its own and returns the bytes, so the window messages can carry
// items without knowing their types.
UserMessages::ItemRecord RecordOf(const UniversalObject& item)
{
  PacketData record;
  item.Write(record);
  return {record.mData.begin(), record.mData.end()};
}

std::vector<UserMessages::ItemRecord> RecordsOf(const ObjectArray& array)
{
  std::vector<UserMessages::ItemRecord> records;
  records.reserve(array.GetObjectCount());
  for (uint32_t i = 0; i < array.GetObjectCount(); ++i)
    records.push_back(RecordOf(*array.GetObjectAt(i)));
  return records;
}
} // namespace

// The radius is added to the reach, so a large object can be used from its edge: a radius of 2
// allows a distance 2 greater. Without a player nothing is in reach.
bool User::IsInReach(Fpt3 point, float radius) const
{
  return mPlayer != nullptr && mPlayer->IsWithinReach(point, kInteractionReach + radius);
}

// The target was chosen by an earlier message. Since then it may have gone or the user may have
// walked away, so the distance is tested again on each use.
Object* User::TargetObjectInReach() const
{
  Object* object = mInteractionTarget.Get<Object>(ObjectRef::eObject);
  return object != nullptr && IsInReach(object->Position(), object->mRadius) ? object : nullptr;
}

void User::InteractTarget(PacketData& message)
{
  InteractTargetPacket packet;
  Decode(message, packet);
  if (mPlayer == nullptr)
    return;
  switch (packet.mKind)
  {
  case eTargetNPC:
    InteractNPC(packet);
    return;
  case eTargetPlayer:
    InteractPlayer(packet);
    return;
  case eTargetObject:
    // False means that no window was opened, so the client is told to close the menu it may be
    // showing. The NPC and player branches send their own answer.
    if (!InteractObject(packet))
      Send(InteractMessages::CloseMenu());
    return;
  default:
    Send(InteractMessages::CloseMenu());
  }
}

// A living NPC runs its script; a dead one is harvested directly or gets a window. Only the window
// path returns early, and the others end by closing the menu.
void User::InteractNPC(const InteractTargetPacket& packet)
{
  NPC* npc = gServerNPCs != nullptr ? gServerNPCs->FindNPC(uint32_t(packet.mID)) : nullptr;
  if (npc == nullptr || !IsInReach(npc->Position(), 0.0f))
  {
    Send(InteractMessages::CloseMenu());
    return;
  }
  if (npc->mAlive)
  {
    const NPCData* type = npc->Type();
    if (type != nullptr && type->mInteract)
      RunNPCInteraction(*npc);
  }
  else if (packet.mAction == 0 || packet.mAction == 1)
    HarvestNPC(*npc, packet.mAction);
  else
  {
    SendNPCWindow(int32_t(npc->mNPCType), int32_t(npc->mFlags));
    // Remembered so that later butcher and skin requests, which carry no NPC id, know which one is
    // meant, and so that the refresh can follow its flags.
    mInteractionTarget.Set(ObjectRef::eNPC, npc);
    return;
  }
  Send(InteractMessages::CloseMenu());
}

void User::RunNPCInteraction(NPC& npc)
{
  const NPCData* type = npc.Type();
  if (gScript == nullptr || type == nullptr || type->mInteractFunction.Get() == nullptr)
    return;
  ScriptCall call(*gScript, type->mInteractFunction.Get());
  if (!call.Ready())
    return;
  call.Context()->SetArgObject(0, this);
  // The script receives the NPCBody part of the NPC as its second argument, after the user. The
  // outcome of the call is not used, so a failing script just ends the interaction.
  call.Context()->SetArgObject(1, static_cast<NPCBody*>(&npc));
  call.Execute(ObjectManager::kScriptSeconds);
}

void User::InteractPlayer(const InteractTargetPacket& packet)
{
  Player* player = mManager.FindPlayerById(packet.mID);
  if (player == nullptr || !IsInReach(player->GetPosition(), 0.0f))
  {
    Send(InteractMessages::CloseMenu());
    return;
  }
  Send(InteractMessages::PlayerMenu(packet.mID));
  // InviteToParty and InviteToTrade find the other user through this target.
  mInteractionTarget.Set(ObjectRef::ePlayer, player);
}

// Returns true only when a window was opened. Id 0 means no object and is not looked up.
bool User::InteractObject(const InteractTargetPacket& packet)
{
  Object* object = packet.mID != 0 && gObjects != nullptr ? gObjects->FindObject(packet.mID) : nullptr;
  if (object == nullptr || mPlayer == nullptr || !IsInReach(object->Position(), object->mRadius))
    return false;
  const ObjectData& type = object->Type();
  if (IsBundle(type))
  {
    PickupObject(*object);
    return false;
  }
  auto* container = dynamic_cast<ContainerObject*>(object);
  // An empty container of this kind has nothing to give and cannot be kept as an item, so any
  // action removes it. Only a pickup costs endurance, and it is refused if the player is too
  // tired.
  if (container != nullptr && type.mNonPhysicalContainer && container->mContents.GetObjectCount() == 0)
  {
    if (packet.mAction == ePickUp)
    {
      if (mPlayer->mEndurance < 10.0f)
      {
        SendMessage("You are too exhausted to pickup this container");
        return false;
      }
      mPlayer->ChangeEndurance(-10.0f);
    }
    gObjects->DeleteObject(object);
    SendMessage("Container was empty");
    return false;
  }
  switch (packet.mAction)
  {
  case eUse:
    if (type.mObjectClass == ObjectClass::eHarvestable)
      HarvestObject(*object);
    // A harvestable object has no window, so one that HarvestObject has just deleted is not used
    // here. The script step below looks it up again by id for the same reason.
    if (HasWindow(type.mObjectClass))
    {
      OpenObjectWindow(*object);
      return true;
    }
    // A completed harvest removes the object.
    if (Object* still = gObjects->FindObject(packet.mID))
      RunObjectInteraction(*still);
    return false;
  case ePickUp:
    PickupObject(*object);
    return false;
  case eOpenWindow:
    OpenObjectWindow(*object);
    return true;
  default:
    return false;
  }
}

// Runs the interaction function on the object's own script instance with the user as argument;
// without such an instance there is nothing to call it on.
void User::RunObjectInteraction(Object& object)
{
  const ObjectData& type = object.Type();
  if (gScript == nullptr || type.mInteract.Get() == nullptr || object.mScriptObject == nullptr)
    return;
  ScriptCall call(*gScript, type.mInteract.Get());
  if (!call.Ready())
    return;
  call.Context()->SetObject(object.mScriptObject);
  call.Context()->SetArgObject(0, this);
  call.Execute(ObjectManager::kScriptSeconds);
}

void User::OpenObjectWindow(Object& object)
{
  // The order matters: the client gets the window before its contents, and RefreshInteraction can
  // only send those once the target is set.
  Send(InteractMessages::ObjectWindow(int32_t(object.mObjectType)));
  mInteractionTarget.Set(ObjectRef::eObject, &object);
  RefreshInteraction();
}

// Time adds up only while there is a target or a trade. Opening a window also goes through
// RefreshInteraction, which resets the timer, so the next update comes a full interval later.
void User::CalcInteraction(float dt)
{
  if (mInteractionTarget.GetKind() == ObjectRef::eNone && !mTrade)
    return;
  mInteractionTimer += dt;
  if (mInteractionTimer > kInteractionRefresh)
    RefreshInteraction();
}

void User::RefreshInteraction()
{
  mInteractionTimer = 0.0f;
  // A trade is refreshed in addition to the target, not instead of it, as both can be open at
  // once.
  if (mTrade)
    SendTradeState();
  if (NPC* npc = mInteractionTarget.Get<NPC>(ObjectRef::eNPC))
  {
    // Only a dead NPC has a window, showing what is left to harvest.
    if (!npc->mAlive)
      SendNPCState(int32_t(npc->mFlags));
    return;
  }
  if (Object* object = mInteractionTarget.Get<Object>(ObjectRef::eObject))
    SendWindowState(*object);
}

// Sends the state that fits the actual class of the object. A class without a branch sends
// nothing.
void User::SendWindowState(Object& object)
{
  if (auto* furnace = dynamic_cast<FurnaceObject*>(&object))
    SendFurnaceState(RecordOf(furnace->mFuel.mItem), furnace->mRecipe, furnace->mBatchAmount, furnace->mProgress,
                     furnace->mState);
  else if (auto* container = dynamic_cast<ContainerObject*>(&object))
    SendContainerContents(int32_t(container->mObjectType), RecordsOf(container->mContents));
  else if (auto* generator = dynamic_cast<GeneratorObject*>(&object))
    SendGeneratorState(RecordOf(generator->mFuel.mItem), generator->mState, generator->mPowerDrawnLast);
  else if (auto* battery = dynamic_cast<BatteryObject*>(&object))
    SendBatteryState(battery->mCharge, battery->mPowerDrawnLast);
}

void User::ReceiveGrappleDetach(PacketData&)
{
  mManager.SendToOthers(this, InteractMessages::GrappleDetached(mAccountId), 3);
}

void User::ReceiveStopInteracting(PacketData&)
{
  // Closing the window also ends a running trade, so the other side is not left waiting in it.
  CancelTrade();
  mInteractionTarget.Clear();
}

void User::CancelTrade()
{
  if (mTrade)
    Trade::Cancel(mTrade);
}

// Harvest, pickup and invitation requests act on the target stored by InteractTarget; the other
// requests bring their own id or name. Unknown request numbers are ignored.
void User::InteractRequest(PacketData& message)
{
  InteractRequestPacket packet;
  Decode(message, packet);
  if (mPlayer == nullptr)
    return;
  switch (packet.mRequest)
  {
  case eButcher:
  case eSkin:
    if (NPC* npc = mInteractionTarget.Get<NPC>(ObjectRef::eNPC); npc != nullptr && IsInReach(npc->Position(), 0.0f))
      HarvestNPC(*npc, packet.mRequest);
    return;
  case eInviteToParty:
    InviteToParty();
    return;
  case eAccept:
    AcceptInvitation(packet.mID, packet.mKind);
    return;
  case eRefuse:
    RefuseInvitation(packet.mID, packet.mKind);
    return;
  case eLeaveParty:
    LeaveParty();
    return;
  case eCreateParty:
    CreateParty(packet.mName);
    return;
  case ePickUpTarget:
    // PickupObject refuses noclip as well, but the target is cleared after that call. Testing
    // first keeps the target, so the user can leave noclip and try again.
    if (mNoclip)
      SendMessage("Can not pick up object while in noclip");
    else if (Object* object = TargetObjectInReach())
    {
      PickupObject(*object);
      // The object may be deleted by now. The target is dropped even if the pickup was refused, so
      // the user has to choose it again.
      mInteractionTarget.Clear();
    }
    return;
  case eHarvestTarget:
    if (Object* object = TargetObjectInReach())
    {
      HarvestObject(*object);
      mInteractionTarget.Clear();
    }
    return;
  case eBusy:
    SendBusy(packet.mID);
    return;
  case eRenameParty:
    RenameParty(packet.mName);
    return;
  case eInviteToTrade:
    InviteToTrade();
    return;
  case eQuestAccepted:
    AcceptQuest(packet.mID);
    return;
  case eQuestCompleted:
    SkipQuest(packet.mID);
    return;
  default:
    return;
  }
}

// Gives the targeted user only if it is someone else, in the game and still in reach. A result
// also proves that this user has a player, since IsInReach fails without one; the invitations rely
// on that.
User* User::TargetUser() const
{
  Player* player = mInteractionTarget.Get<Player>(ObjectRef::ePlayer);
  if (player == nullptr || player == mPlayer || player->mUser == nullptr || player->mUser->mState != eInGame ||
      !IsInReach(player->GetPosition(), 0.0f))
    return nullptr;
  return player->mUser;
}

void User::InviteToParty()
{
  User* invitee = TargetUser();
  if (invitee == nullptr)
    return;
  if (mPlayer->mParty != nullptr && invitee->mPlayer->mParty == mPlayer->mParty)
  {
    SendMessage(invitee->mName + " is already a member of your party");
    return;
  }
  // Recorded before the request goes out, because an answer counts only if AcceptInvitation or
  // RefuseInvitation finds this entry.
  mManager.mInvitations.Add(mAccountId, invitee->mAccountId, ePartyRequest);
  invitee->Send(InteractMessages::Request(ePartyRequest, mAccountId));
}

void User::InviteToTrade()
{
  User* invitee = TargetUser();
  if (invitee == nullptr)
    return;
  mManager.mInvitations.Add(mAccountId, invitee->mAccountId, eTradeRequest);
  invitee->Send(InteractMessages::Request(eTradeRequest, mAccountId));
}

void User::AcceptInvitation(int32_t inviterId, uint8_t kind)
{
  Player* inviter = mManager.FindPlayerById(inviterId);
  // The kind comes from the client, so its range is tested before it is cast. The invitation is
  // looked up last, and without one nobody can join a party or open a trade just by naming another
  // player.
  if (inviter == nullptr || inviter->mUser == nullptr || inviter == mPlayer || kind > eTradeRequest ||
      !mManager.mInvitations.Take(inviterId, mAccountId, InteractMessages::RequestKind(kind)))
    return;
  if (kind == eTradeRequest)
  {
    // A user can be in one trade at a time, so this does nothing if either side is already
    // trading.
    if (!mTrade && !inviter->mUser->mTrade)
      Trade::Open(*this, *inviter->mUser);
    return;
  }
  // An inviter without a party gets one with the default name now, when the first invitation is
  // accepted. AddMember has to set the inviter's party, as it is dereferenced right after this
  // block.
  if (inviter->mParty == nullptr)
  {
    Party& party = mManager.CreateParty(Party::kDefaultName);
    SendPartyInfo(party, true);
    party.AddMember(*inviter);
  }
  Party& party = *inviter->mParty;
  // Without this test, accepting an invitation to one's own party would mean leaving it and
  // joining again, and a party left empty would be removed in between.
  if (mPlayer->mParty == &party)
    return;
  LeaveParty();
  party.AddMember(*mPlayer);
}

void User::RefuseInvitation(int32_t inviterId, uint8_t kind)
{
  Player* inviter = mManager.FindPlayerById(inviterId);
  if (inviter == nullptr || inviter->mUser == nullptr || kind > eTradeRequest ||
      !mManager.mInvitations.Take(inviterId, mAccountId, InteractMessages::RequestKind(kind)))
    return;
  inviter->mUser->SendMessage(mName + (kind == ePartyRequest ? " has refused to join your party."
                                                             : " has refused to trade with you."));
}

void User::SendBusy(int32_t inviterId)
{
  // A busy answer does not say which kind of request it is for, so an invitation of either kind
  // from this inviter will do.
  Player* inviter = mManager.FindPlayerById(inviterId);
  if (inviter == nullptr || inviter->mUser == nullptr || !mManager.mInvitations.TakeAny(inviterId, mAccountId))
    return;
  inviter->mUser->SendMessage(mName + " is busy.");
}

void User::LeaveParty()
{
  // Kept in a local because the party is still needed after the player has been removed from it.
  // The test for an empty party only makes sense after the removal.
  Party* party = mPlayer->mParty;
  if (party == nullptr)
    return;
  party->RemoveMember(*mPlayer);
  mManager.RemovePartyIfEmpty(*party);
}

void User::CreateParty(const std::string& name)
{
  if (mPlayer->mParty != nullptr)
    return;
  Party& party = mManager.CreateParty(Party::CleanName(name));
  // Sent to everybody before the first member joins, so clients know the name of the party before
  // they hear of anyone belonging to it.
  SendPartyInfo(party, true);
  party.AddMember(*mPlayer);
}

void User::RenameParty(const std::string& name)
{
  Party* party = mPlayer->mParty;
  if (party == nullptr)
    return;
  // Names go through the same cleaning as in CreateParty, and everybody is sent the cleaned
  // version instead of what the client typed.
  party->mName = Party::CleanName(name);
  mManager.SendToAll(InteractMessages::PartyRenamed(party->mId, party->mName));
}

void User::SendPartyJoined()
{
  // Party id 0 stands for no party, the same value SendPartyLeft sends.
  int32_t party = mPlayer != nullptr && mPlayer->mParty != nullptr ? mPlayer->mParty->mId : 0;
  Send(InteractMessages::PartyId(party));
  mManager.SendToOthers(this, InteractMessages::UserParty(mAccountId, party), 3);
}

void User::SendPartyLeft()
{
  // Sends a fixed 0 instead of reading mParty, so it does not matter whether the player's party
  // has been cleared yet.
  Send(InteractMessages::PartyId(0));
  mManager.SendToOthers(this, InteractMessages::UserParty(mAccountId, 0), 3);
}

void User::SendPartyInfo(const Party& party, bool toEverybody)
{
  PacketData message = InteractMessages::PartyInfo(party.mId, party.mName);
  if (toEverybody)
    mManager.SendToAll(message);
  else
    Send(message);
}
