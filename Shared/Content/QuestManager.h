#pragma once
// The quest types that content scripts declare, in the order added (a type's index is its
// position, which messages and saves carry; the list only grows), and on the client the local
// player's quests as the server reports them.
// One global instance (gQuests, "QuestManager @ gQuests" for scripts), created empty at start-up
// before any script runs and deleted at shutdown. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"

namespace AngelScript
{
class asIScriptEngine;
}

class QuestManager
{
public:
  // Registers the types: "Quest" (uncounted, no members: the server adds its own), the enum
  // QuestState, QuestObjectiveData, QuestStageData, QuestData and QuestManager. Once, at
  // start-up; the server registers its quest function type between this and the members.
  static int RegisterScriptTypes(AngelScript::asIScriptEngine* engine);
  // Registers the members of the record types and of QuestManager, and gQuests. After
  // RegisterScriptTypes. The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // Stores a copy (objectives and stages included) under the next index, resets the script's
  // record to a new one so it can be filled again and releases the handle; null is ignored.
  void NewQuest(QuestData* quest);

  // Null for an index at or beyond the count.
  const QuestData* GetQuest(uint32_t index) const;
  // The index of the first quest type whose editor name matches without regard to case; -1 for none.
  int32_t GetQuestIndex(const std::string& editorName) const;
  uint32_t GetQuestCount() const { return static_cast<uint32_t>(mQuests.size()); }

  // Client: the local player's quests, appended as the server's quest messages arrive.
  void AddPlayerQuest(Quest quest) { mPlayerQuests.push_back(std::move(quest)); }
  std::vector<Quest>& GetPlayerQuests() { return mPlayerQuests; }

private:
  std::vector<QuestData> mQuests;
  std::vector<Quest> mPlayerQuests;
};

extern QuestManager* gQuests;
