// The NPC messages (8): creation, movement, death, removal and server-chosen animations.
#include "Client/Connection/Connection.h"

#include "Client/Console/Console.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/NPCMessages.h"

#include <cmath>

namespace
{
// One NaN or infinite component is enough to reject the whole vector.
bool IsFinite(Fpt3 v)
{
  return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ);
}

bool IsFinite(Fpt3 position, Fpt3 velocity, float heading)
{
  return IsFinite(position) && IsFinite(velocity) && std::isfinite(heading);
}

// Looks up an NPC and logs the miss itself, so callers only test for null. The id is searched and
// printed as signed: 4294967295 appears as -1.
NPC* FindNPC(uint32_t id, const char* missing)
{
  NPC* npc = gClientNPCs->FindNPC(int32_t(id));
  if (npc == nullptr)
    LOG_WARNING(missing + std::to_string(int32_t(id)));
  return npc;
}
} // namespace

// The first byte selects the message. The null check on gClientNPCs made here also covers
// ReceiveNPCCreate, ReceiveNPCMove and FindNPC, which use it unchecked. Unknown kinds are ignored.
int Connection::ReceiveNPCUpdate(PacketData& message)
{
  using namespace NPCMessages;
  uint8_t sub = message.GetByte();
  if (message.IsBad() || gClientNPCs == nullptr)
    return 0;
  switch (sub)
  {
  case eCreate:
    ReceiveNPCCreate(message);
    break;
  case eMove:
    ReceiveNPCMove(message);
    break;
  case eDeath:
  {
    Death death;
    if (Decode(message, death) < 0)
      break;
    if (NPC* npc = FindNPC(death.mID, "Could not find NPC for death with ID: "))
    {
      // An NPC without a model still becomes dead; only the animation needs the model.
      npc->mAlive = false;
      if (npc->mModel != nullptr)
        npc->mDeformer.PlayAnimation(death.mAnimation, false);
    }
    break;
  }
  case eRemoval:
  {
    Removal removal;
    // No lookup comes first, so an id that names no NPC is left to RemoveNPC.
    if (Decode(message, removal) == 0)
      gClientNPCs->RemoveNPC(int32_t(removal.mID), removal.mGore);
    break;
  }
  case eAnimation:
  {
    Animation animation;
    if (Decode(message, animation) < 0)
      break;
    if (NPC* npc = FindNPC(animation.mID, "Could not find NPC for animation update with ID: "))
    {
      npc->mAnimationState = NPC::eServerAnimation;
      const NPCMessages::AnimationState& state = animation.mState;
      // Time and speed come off the wire as raw floats, so both must be finite before they reach
      // the deformer. The same test guards the first animation in ReceiveNPCCreate.
      if (npc->mModel != nullptr && std::isfinite(state.mTime) && std::isfinite(state.mSpeed))
        npc->mDeformer.SetAnimationState(state.mIndex, state.mTime, state.mSpeed, state.mLoops);
    }
    break;
  }
  default:
    break;
  }
  return 0;
}

// Checks the whole message before touching the NPC list, so a rejected creation leaves an existing
// NPC with the same id in place.
void Connection::ReceiveNPCCreate(PacketData& message)
{
  NPCMessages::Create create;
  if (NPCMessages::Decode(message, create) < 0)
    return;
  // Types are indexes: with 20 known types, 0 to 19 pass and 20 is skipped.
  if (gNPCs == nullptr || create.mType >= gNPCs->GetNPCTypeCount())
  {
    LOG_WARNING("NPC " + std::to_string(int32_t(create.mID)) + " of unknown type " + std::to_string(create.mType) +
                " skipped");
    return;
  }
  if (!IsFinite(create.mPosition, create.mVelocity, create.mHeading) || !std::isfinite(create.mScale))
  {
    LOG_WARNING("NPC " + std::to_string(int32_t(create.mID)) + " skipped: its state is not finite");
    return;
  }
  // A second creation for one id replaces the first.
  if (gClientNPCs->FindNPC(int32_t(create.mID)) != nullptr)
    gClientNPCs->RemoveNPC(int32_t(create.mID), 0);
  auto npc = std::make_unique<NPC>();
  npc->mID = int32_t(create.mID);
  npc->Initialize(create.mType);
  NPCSnapshot snapshot{create.mClock, create.mPosition, create.mVelocity, create.mHeading};
  // Read once, so the first update and the interpolation below work with the same moment.
  int32_t renderTime = RenderTime();
  npc->ReceiveUpdate(snapshot, renderTime);
  npc->SetInitialState(snapshot, create.mScale, create.mAlive);
  npc->mStatusFlags = create.mReserved;
  const NPCMessages::AnimationState& animation = create.mAnimation;
  if (npc->mModel != nullptr && std::isfinite(animation.mTime) && std::isfinite(animation.mSpeed))
    npc->mDeformer.SetAnimationState(animation.mIndex, animation.mTime, animation.mSpeed, animation.mLoops);
  // The NPC is interpolated before it joins the list, so it enters with a state worked out for
  // this render time.
  npc->Interpolate(renderTime);
  // Ownership passes to the manager; npc is empty from here on.
  gClientNPCs->AddNPC(std::move(npc));
}

// At most one warning and one console line a message, however many records name unknown NPCs.
void Connection::ReceiveNPCMove(PacketData& message)
{
  NPCMessages::Move move;
  if (NPCMessages::Decode(message, move) < 0)
    return;
  // One render time, like the one clock in the message, serves all records, so NPCs moved together
  // stay in step.
  int32_t renderTime = RenderTime();
  bool reported = false;
  for (const NPCMessages::MoveRecord& record : move.mRecords)
  {
    NPC* npc = gClientNPCs->FindNPC(int32_t(record.mID));
    if (npc == nullptr)
    {
      if (!reported)
      {
        LOG_WARNING("Could not find NPC for update with ID: " + std::to_string(int32_t(record.mID)));
        gConsole->AddItem("NPC update for invalid ID detected. Recommend quiting and logging back in if error persists.");
        reported = true;
      }
      // An unknown id skips only its own record; the rest of the message is still applied.
      continue;
    }
    // Tested before anything is written, so a bad record changes neither the flags nor the
    // movement.
    if (!IsFinite(record.mPosition, record.mVelocity, record.mHeading))
      continue;
    npc->mStatusFlags = int32_t(record.mFlags);
    npc->ReceiveUpdate({move.mClock, record.mPosition, record.mVelocity, record.mHeading}, renderTime);
  }
}
