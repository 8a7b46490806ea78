/*
 * Stores copies of script-filled quest types in one list and finds them by position or by editor
 * name.
 */
#include "Shared/Content/QuestManager.h"

#include "Shared/Foundation/TextHelpers.h"

QuestManager* gQuests = nullptr;

void QuestManager::NewQuest(QuestData* quest)
{
  if (!quest)
    return;
  // Taken before the push, so it equals the copy's position: the first quest gets 0.
  quest->mIndex = static_cast<int32_t>(mQuests.size());
  mQuests.push_back(*quest);
  *quest = QuestData();
  quest->Release();
}

const QuestData* QuestManager::GetQuest(uint32_t index) const
{
  return index < mQuests.size() ? &mQuests[index] : nullptr;
}

int32_t QuestManager::GetQuestIndex(const std::string& editorName) const
{
  std::string wanted = ToLower(editorName);
  // When names repeat, the earliest stored quest wins.
  for (const QuestData& quest : mQuests)
    if (ToLower(quest.mEditorName) == wanted)
      return quest.mIndex;
  return -1;
}
