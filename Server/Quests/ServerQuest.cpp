/*
 * Runs one player's quest: calls that change an objective or the quest state store the new value
 * and tell the client, while quest and stage transitions run the quest type's scripts. Start
 * begins a new quest and Read restores a saved one; both go through Initialize, which sizes the
 * state lists. An entry's position in a state list is its position in the type's own list, so
 * lookups by id walk the type's data within both sizes. Packets leave through Send, which drops
 * them while the player has no user.
 */
#include "Server/Quests/ServerQuest.h"

#include "Server/Players/Player.h"
#include "Server/Players/ScriptCallback.h"
#include "Server/Users/User.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/GameMessages.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// These values are both saved and sent to the client, so renumbering them changes the meaning of
// existing saves.
enum ObjectiveState : int32_t
{
  eObjectiveHidden = 0,
  eObjectiveShown = 1,
  eObjectiveCompleted = 2,
  eObjectiveFailed = 3,
};

void WriteStates(PacketData& record, const std::vector<int32_t>& states)
{
  record.AddUInt(static_cast<uint32_t>(states.size()));
  for (int32_t state : states)
    record.AddInt(state);
}

// Reads a stored state list into one of the type's size: extra values are dropped, missing ones 0.
void ReadStates(PacketData& record, std::vector<int32_t>& states)
{
  uint32_t count = record.GetCount(4, ServerQuest::kMostStates);
  for (uint32_t i = 0; i < count && !record.IsBad(); ++i)
  {
    // The value is read before the index test so that surplus ones are still consumed. With 5
    // stored and 3 in the type, the last two are discarded and the next field starts at the right
    // byte.
    int32_t state = record.GetInt();
    if (i < states.size())
      states[i] = state;
  }
}
} // namespace

ServerQuest::~ServerQuest()
{
  ReleaseScriptObject();
}

void ServerQuest::ReleaseScriptObject()
{
  if (mScriptObject != nullptr)
    mScriptObject->Release();
  mScriptObject = nullptr;
}

const QuestData* ServerQuest::Type() const
{
  return gQuests != nullptr ? gQuests->GetQuest(static_cast<uint32_t>(mQuestType)) : nullptr;
}

void ServerQuest::Initialize(Player& player, uint32_t type)
{
  mPlayer = &player;
  mQuestType = static_cast<int32_t>(type);
  mState = eHidden;
  ReleaseScriptObject();
  const QuestData* data = Type();
  if (data == nullptr)
    return;
  if (data->mClassFactory.Get() != nullptr && gScript != nullptr)
  {
    ScriptCall factory(*gScript, data->mClassFactory.Get());
    if (factory.Execute(ScriptCallback::kSeconds) >= 0)
    {
      // The context lends its return object without adding a reference, so AddRef is needed for
      // the object to outlive the factory call.
      mScriptObject = static_cast<asIScriptObject*>(factory.Context()->GetReturnObject());
      if (mScriptObject != nullptr)
        mScriptObject->AddRef();
    }
  }
  mObjectiveStates.assign(data->mObjectives.size(), eObjectiveHidden);
  mStageStates.assign(data->mStages.size(), 0);
}

void ServerQuest::Start(Player& player, uint32_t type)
{
  Initialize(player, type);
  mID = player.mQuestIDs.NewID();
  // The packet carries mID, so the id is drawn first. The script runs last, so its own messages
  // follow the one that introduces the quest.
  SendQuestPacket();
  if (const QuestData* data = Type())
    RunScript(data->mStartedFunction.Get());
}

// Sets the first objective with this id and sends it; an unknown id does nothing.
// CompleteObjective passes keepCompleted, so completing twice sends no second packet, while the
// display and fail calls can overwrite a completed state.
void ServerQuest::SetObjective(uint32_t objectiveId, int32_t state, bool keepCompleted)
{
  const QuestData* data = Type();
  if (data == nullptr)
    return;
  for (size_t i = 0; i < data->mObjectives.size() && i < mObjectiveStates.size(); ++i)
  {
    if (data->mObjectives[i].mID != objectiveId)
      continue;
    if (keepCompleted && mObjectiveStates[i] == eObjectiveCompleted)
      return;
    mObjectiveStates[i] = state;
    SendObjectivePacket(i);
    return;
  }
}

void ServerQuest::DisplayObjective(uint32_t objectiveId)
{
  SetObjective(objectiveId, eObjectiveShown, false);
}

void ServerQuest::CompleteObjective(uint32_t objectiveId)
{
  SetObjective(objectiveId, eObjectiveCompleted, true);
}

void ServerQuest::FailObjective(uint32_t objectiveId)
{
  SetObjective(objectiveId, eObjectiveFailed, false);
}

void ServerQuest::StartStage(uint32_t stageId)
{
  const QuestData* data = Type();
  size_t index = 0;
  while (data != nullptr && index < data->mStages.size() && data->mStages[index].mID != stageId)
    ++index;
  if (data == nullptr || index >= data->mStages.size() || index >= mStageStates.size())
  {
    LOG_WARNING("User: " + UserName() + " activated non existant stage: " + (data ? data->mEditorName : "") + ":" +
                std::to_string(stageId));
    return;
  }
  if (mStageStates[index] != 0)
    return;
  // Marked before the script runs, so a stage script that starts its own stage again returns above
  // instead of recursing.
  mStageStates[index] = 1;
  if (mPlayer != nullptr && mPlayer->mUser != nullptr)
    LOG_DETAIL("User: " + UserName() + " activated stage: " + data->mEditorName + ":" + std::to_string(stageId));
  RunScript(data->mStages[index].mStageFunction.Get());
}

bool ServerQuest::GetStage(uint32_t stageId) const
{
  const QuestData* data = Type();
  if (data == nullptr)
    return false;
  for (size_t i = 0; i < data->mStages.size() && i < mStageStates.size(); ++i)
    if (data->mStages[i].mID == stageId)
      return mStageStates[i] != 0;
  return false;
}

// The packet goes out on each call, but scripts run for two transitions alone: shown to active,
// and active to completed. Going from hidden straight to active runs none.
void ServerQuest::SetQuestState(int32_t state)
{
  int32_t old = mState;
  mState = state;
  SendStatePacket();
  const QuestData* data = Type();
  if (data == nullptr)
    return;
  if (old == eShown && state == eActive)
    RunScript(data->mAcceptedFunction.Get());
  else if (old == eActive && state == eCompleted)
  {
    RunScript(data->mFinishedFunction.Get());
    // Cleaning up after the finished script also catches callbacks it added and objectives it
    // showed.
    Finish();
  }
}

void ServerQuest::PlaySound(const std::string& name)
{
  PlaySoundWithCallback(name, nullptr, 0);
}

void ServerQuest::PlaySoundWithCallback(const std::string& name, asIScriptFunction* function, uint32_t value)
{
  PendingSound sound;
  // Taken before the player check, so the early return does not leave the passed reference without
  // an owner.
  sound.mFunction.Take(function);
  if (mPlayer == nullptr)
    return;
  sound.mName = name;
  sound.mQuestId = mID;
  sound.mVerifyId = mPlayer->NextVerifyId();
  sound.mValue = value;
  mPlayer->SendQuestSound(mID, sound.mVerifyId, name);
  mPlayer->mPendingSounds.Add(sound);
}

void ServerQuest::Finish()
{
  if (mPlayer != nullptr)
    mPlayer->RemoveQuestCallbacks(*this);
  // Completed and failed objectives keep their state: 2, 1, 3 becomes 2, 0, 3 with one packet.
  for (size_t i = 0; i < mObjectiveStates.size(); ++i)
    if (mObjectiveStates[i] == eObjectiveShown)
    {
      mObjectiveStates[i] = eObjectiveHidden;
      SendObjectivePacket(i);
    }
}

void ServerQuest::SendQuestPacket() const
{
  Send(GameMessages::QuestState(mID, mQuestType, mState, mObjectiveStates));
}

void ServerQuest::SendObjectivePacket(size_t objective) const
{
  const QuestData* data = Type();
  if (data == nullptr || objective >= data->mObjectives.size() || objective >= mObjectiveStates.size())
    return;
  Send(GameMessages::Encode(GameMessages::QuestObjectivePacket{
    mID, static_cast<int32_t>(data->mObjectives[objective].mID), mObjectiveStates[objective]}));
}

// Despite the packet's name it carries mState, the state of the whole quest, and no stage states.
void ServerQuest::SendStatePacket() const
{
  Send(GameMessages::Encode(GameMessages::QuestStagePacket{mID, mState}));
}

void ServerQuest::Send(const PacketData& message) const
{
  if (mPlayer != nullptr && mPlayer->mUser != nullptr)
    mPlayer->mUser->Send(message);
}

void ServerQuest::RunScript(asIScriptFunction* function)
{
  User* user = mPlayer != nullptr ? mPlayer->mUser : nullptr;
  ScriptCallback::Run(function, [&](asIScriptContext* context) {
    context->SetArgObject(0, user);
    context->SetArgObject(1, this);
  });
}

std::string ServerQuest::UserName() const
{
  return mPlayer != nullptr && mPlayer->mUser != nullptr ? mPlayer->mUser->mName : "Unknown";
}

// Read takes the fields in this same order, so the two must change together. The script object is
// not saved; Initialize makes a new one on load.
void ServerQuest::Write(PacketData& record) const
{
  record.AddInt(mID);
  record.AddInt(mQuestType);
  record.AddInt(mState);
  WriteStates(record, mObjectiveStates);
  WriteStates(record, mStageStates);
}

std::unique_ptr<ServerQuest> ServerQuest::Read(PacketData& record, Player& player)
{
  int32_t id = record.GetInt();
  int32_t type = record.GetInt();
  int32_t state = record.GetInt();
  auto quest = std::make_unique<ServerQuest>();
  // A record that ended early counts as known here, so no log line blames a quest type that was
  // not really read.
  bool known = record.IsBad() || (gQuests != nullptr && type >= 0 && gQuests->GetQuest(uint32_t(type)) != nullptr);
  if (known && !record.IsBad())
    quest->Initialize(player, static_cast<uint32_t>(type));
  // For an unknown type both lists are empty, so the values are dropped, but the record is still
  // read to its end and the next one starts correctly.
  ReadStates(record, quest->mObjectiveStates);
  ReadStates(record, quest->mStageStates);
  if (record.IsBad())
    return nullptr;
  if (!known)
  {
    LOG_WARNING("Saved quest " + std::to_string(id) + " of player " + std::to_string(player.mAccountId) +
                " names quest type " + std::to_string(type) + ", which no longer exists; it was dropped");
    return nullptr;
  }
  quest->mID = id;
  // Set after Initialize, which resets the state to hidden. Assigning it directly sends no packet
  // and runs no accepted or finished script.
  quest->mState = state;
  if (!player.mQuestIDs.AddID(id))
  {
    LOG_WARNING("Saved quest id " + std::to_string(id) + " of player " + std::to_string(player.mAccountId) +
                " was taken twice; the later quest was dropped");
    return nullptr;
  }
  return quest;
}
