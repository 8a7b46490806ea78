// What the client reports for the player's scripts (message 15) and its answers to quests
// (interaction requests 11 and 13).

#include "Server/Players/Player.h"
#include "Server/Quests/ServerQuest.h"
#include "Server/Users/User.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"

// Passes the client's reports to the player's script callbacks and applies its answers to quests.
// Reports are ignored while the user has no player. Quest answers go through AnsweredQuest, which
// yields a quest only in the state the answer fits, so accepting needs a shown quest and skipping
// an active one.
void User::ReceiveActionFired(PacketData& message)
{
  ActionFiredPacket packet;
  Decode(message, packet);
  if (mPlayer != nullptr)
    mPlayer->FireActionCallbacks(packet.mAction);
}

void User::ReceiveEventFired(PacketData& message)
{
  IntPacket packet;
  Decode(message, packet);
  if (mPlayer != nullptr)
    mPlayer->FireClientCallbacks(packet.mValue);
}

void User::ReceiveQuestSoundDone(PacketData& message)
{
  IntPacket packet;
  Decode(message, packet);
  // VerifyAudio runs for every report with a player, even after the flag is set. The flag only
  // keeps the pending sounds from being logged on each further mismatch.
  if (mPlayer == nullptr || mPlayer->VerifyAudio(packet.mValue) || mPendingSoundsLogged)
    return;
  mPendingSoundsLogged = true;
  mPlayer->LogPendingSounds();
}

// A quest the player does not have is logged, while one in another state is dropped silently.
// Callers see nullptr for both.
ServerQuest* User::AnsweredQuest(int32_t questId, int32_t expectedState)
{
  ServerQuest* quest = mPlayer != nullptr ? mPlayer->GetQuest(static_cast<uint32_t>(questId)) : nullptr;
  if (quest == nullptr)
  {
    LOG_DETAIL("User: " + mName + " answered quest " + std::to_string(questId) + ", which it does not have");
    return nullptr;
  }
  return quest->mState == expectedState ? quest : nullptr;
}

void User::AcceptQuest(int32_t questId)
{
  if (ServerQuest* quest = AnsweredQuest(questId, eShown))
    quest->SetQuestState(eActive);
}

// The client offers "Skip Quest" only for quests whose type allows it; only those complete here.
void User::SkipQuest(int32_t questId)
{
  ServerQuest* quest = AnsweredQuest(questId, eActive);
  if (quest == nullptr)
    return;
  const QuestData* type = quest->Type();
  // The quest type is checked here as well, so the client's own choice of button does not decide.
  if (type == nullptr || !type->mQuestSkipable)
  {
    LOG_WARNING("User: " + mName + " asked to complete quest " + std::to_string(questId) +
                ", which cannot be skipped; refused");
    return;
  }
  quest->SetQuestState(eCompleted);
}
