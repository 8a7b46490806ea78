// A player's quests and quest sounds.

#include "Server/Players/Player.h"

#include "Server/Players/ScriptCallback.h"
#include "Server/Quests/ServerQuest.h"
#include "Server/Users/User.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <angelscript.h>

#include <algorithm>

using namespace AngelScript;

// The name is looked up first, so an unknown quest, or a null gQuests, ends as type -1 with an
// error in the log and a null result, and nothing is added to mQuests.
ServerQuest* Player::StartQuest(const std::string& editorName)
{
  int32_t type = gQuests != nullptr ? gQuests->GetQuestIndex(editorName) : -1;
  if (type < 0)
  {
    LOG_ERROR("User: " + UserName() + " tried to start invalid quest: " + editorName);
    return nullptr;
  }
  return NewQuestState(static_cast<uint32_t>(type));
}

ServerQuest* Player::NewQuestState(uint32_t type)
{
  // The quest is already part of mQuests while Start runs. The list holds unique_ptrs, so the
  // returned pointer stays good when the vector grows.
  ServerQuest* quest = mQuests.emplace_back(std::make_unique<ServerQuest>()).get();
  quest->Start(*this, type);
  return quest;
}

ServerQuest* Player::GetQuest(uint32_t id) const
{
  for (const std::unique_ptr<ServerQuest>& quest : mQuests)
    if (static_cast<uint32_t>(quest->mID) == id)
      return quest.get();
  return nullptr;
}

void Player::SendQuestSound(int32_t questId, int32_t verifyId, const std::string& name)
{
  Send(GameMessages::QuestSound(questId, verifyId, name));
}

// Counts waiting and heard sounds together, because VerifyAudio moves an entry from one list to
// the other. With 2 pending and 3 heard the next id is 5, and it is still 5 after one of them is
// verified.
int32_t Player::NextVerifyId() const
{
  return static_cast<int32_t>(mPendingSounds.Entries().size() + mHeardSounds.size());
}

bool Player::VerifyAudio(int32_t verifyId)
{
  const std::vector<PendingSound>& pending = mPendingSounds.Entries();
  auto found = std::find_if(pending.begin(), pending.end(),
                            [verifyId](const PendingSound& sound) { return sound.mVerifyId == verifyId; });
  if (found == pending.end())
  {
    LOG_DETAIL("Could not find sound to verify for user: " + UserName() + " with vertifyID of " +
               std::to_string(verifyId));
    return false;
  }
  // A copy, since Remove takes away the entry that found points to, while its function, quest id
  // and value are still needed below.
  PendingSound sound = *found;
  mHeardSounds.push_back({sound.mName, sound.mQuestId});
  mPendingSounds.Remove(sound);
  User* user = mUser;
  // The sound already counts as heard when the script runs. The arguments follow the order of
  // UserQuestFunctionCallback: user, quest id, value.
  ScriptCallback::Run(sound.mFunction.Get(), [&](asIScriptContext* context) {
    context->SetArgObject(0, user);
    context->SetArgDWord(1, static_cast<asDWORD>(sound.mQuestId));
    context->SetArgDWord(2, sound.mValue);
  });
  return true;
}

void Player::LogPendingSounds() const
{
  for (const PendingSound& sound : mPendingSounds.Entries())
    LOG_DETAIL("Audio Verify ID dump: " + sound.mName + " : " + std::to_string(sound.mVerifyId));
}

void Player::SendQuestState()
{
  for (const std::unique_ptr<ServerQuest>& quest : mQuests)
    quest->SendQuestPacket();
  for (const ActionCallback& callback : mActionCallbacks.Entries())
    Send(UserMessages::ActionWatch(true, callback.mAction));
  for (const SourceCallback& callback : mClientCallbacks.Entries())
    Send(UserMessages::EventWatch(true, callback.mSource));
  std::vector<GameMessages::QuestListEntry> heard;
  for (const HeardSound& sound : mHeardSounds)
    heard.push_back({sound.mQuestId, sound.mName});
  Send(GameMessages::QuestList(heard));
  // Pending sounds go out again under their old verify ids, so the client's answer still matches
  // the entry VerifyAudio searches for.
  for (const PendingSound& sound : mPendingSounds.Entries())
    SendQuestSound(sound.mQuestId, sound.mVerifyId, sound.mName);
}
