#include "Shared/Content/QuestManager.h"

QuestManager* gQuests = nullptr;

void QuestManager::NewQuest(QuestData* quest)
{
  if (!quest)
    return;
  quest->mIndex = static_cast<int32_t>(mQuests.size());
  mQuests.push_back(*quest);
  *quest = QuestData();
  quest->Release();
}

const QuestData* QuestManager::GetQuest(uint32_t index) const
{
  return index < mQuests.size() ? &mQuests[index] : nullptr;
}
