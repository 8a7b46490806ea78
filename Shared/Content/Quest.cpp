/*
 * Fills a client quest record from a server message, checking the packet after each group of reads
 * before the values are used. The quest type found in gQuests supplies the names and the objective
 * count.
 */
#include "Shared/Content/Quest.h"

#include "Shared/Content/QuestManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

int Quest::StartQuestClient(PacketData& packet, const ConsoleLine& console)
{
  mID = packet.GetInt();
  mQuestType = packet.GetInt();
  mState = packet.GetInt();
  if (packet.IsBad())
  {
    LOG_ERROR("Quest message from server ended early");
    return -1;
  }
  // A negative type turns into a huge index, -1 into 4294967295, and is refused as beyond the
  // list.
  const QuestData* type = gQuests ? gQuests->GetQuest(static_cast<uint32_t>(mQuestType)) : nullptr;
  if (!type)
  {
    LOG_ERROR("Unknown quest type sent from server: " + ToString(mQuestType));
    return -1;
  }
  if (mState == eActive)
    console("Existing Quest: " + type->mName);
  else if (mState == eShown)
    console("Quest Available: " + type->mName);

  // Sized from the quest type, not the message, so a wrong count cannot grow the list.
  mObjectiveStates.assign(type->mObjectives.size(), 0);
  uint32_t count = packet.GetUInt();
  if (packet.IsBad())
  {
    LOG_ERROR("Quest message from server ended early");
    return -1;
  }
  if (count != mObjectiveStates.size())
  {
    LOG_ERROR("Incorrect objective count sent from server");
    return 0;
  }
  for (int32_t& state : mObjectiveStates)
    state = packet.GetInt();
  if (packet.IsBad())
  {
    LOG_ERROR("Quest message from server ended early");
    return -1;
  }
  for (size_t i = 0; i < mObjectiveStates.size(); ++i)
    if (mObjectiveStates[i] == 1)
      console("Existing Objective: " + type->mObjectives[i].mObjective);
  return 0;
}
