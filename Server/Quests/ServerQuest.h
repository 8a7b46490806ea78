#pragma once
// A player's progress through one quest type: the shared quest record (type, id, state,
// objective states) plus the stage states, the owner and the quest type's script object. Every
// change is mirrored to the owner's client with the quest messages (16/x) while it has a user.
// Scripts see it as "Quest"; the player owns it for its whole life (quests are never removed),
// so scripts and callback entries may hold plain pointers to it.
//
// Engine thread only, under the engine lock.

#include "Shared/Content/Quest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
class asIScriptFunction;
class asIScriptObject;
} // namespace AngelScript

class PacketData;
class Player;
class QuestData;

class ServerQuest : public Quest
{
public:
  // Cap on the objective and stage counts a saved quest may carry.
  static constexpr uint32_t kMostStates = 4096;

  ServerQuest() = default;
  ~ServerQuest();
  ServerQuest(const ServerQuest&) = delete;
  ServerQuest& operator=(const ServerQuest&) = delete;

  // Script types the server adds to the shared quest types: "int QuestFunction(User @, Quest@)".
  // After QuestManager::RegisterScriptTypes and the "User" type.
  static int RegisterScriptTypes(AngelScript::asIScriptEngine* engine);
  // Quest methods and properties, and the script setters of the quest records. After the
  // "Player" type and QuestManager::RegisterScriptInterface.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // Owner, type and state 0; the type's script object (made by its class factory in a nested
  // call); the objective and stage states sized to the type's counts, all 0.
  void Initialize(Player& player, uint32_t type);
  // Initialize, a new id from the player's quest ids, 16/0, then the started script.
  void Start(Player& player, uint32_t type);

  void DisplayObjective(uint32_t objectiveId);
  void CompleteObjective(uint32_t objectiveId);
  void FailObjective(uint32_t objectiveId);
  void StartStage(uint32_t stageId);
  bool GetStage(uint32_t stageId) const;
  void SetQuestState(int32_t state);
  void PlaySound(const std::string& name);
  // Takes over the reference to the function ("UserQuestFunctionCallback", may be null).
  void PlaySoundWithCallback(const std::string& name, AngelScript::asIScriptFunction* function, uint32_t value);
  // The cleanup after a completion: the quest's callbacks go, its pending sounds lose their
  // callbacks, shown objectives are hidden again.
  void Finish();

  void SendQuestPacket() const;
  void SendObjectivePacket(size_t objective) const;
  void SendStatePacket() const;

  // The quest record of the users save section: id, type, state, objective and stage states.
  void Write(PacketData& record) const;
  // A quest read from its record for the player: the state lists are resized to the type's
  // counts. Null when the record ends early or its counts are impossible (the buffer is then
  // bad), or when its type no longer exists (logged; the record was read through).
  static std::unique_ptr<ServerQuest> Read(PacketData& record, Player& player);

  // The quest's type, or null when gQuests has none at its index.
  const QuestData* Type() const;

  std::vector<int32_t> mStageStates;
  Player* mPlayer = nullptr;
  AngelScript::asIScriptObject* mScriptObject = nullptr;

private:
  void SetObjective(uint32_t objectiveId, int32_t state, bool keepCompleted);
  // Runs a quest script with the user (null when offline) and this quest.
  void RunScript(AngelScript::asIScriptFunction* function);
  std::string UserName() const;
  void Send(const PacketData& message) const;
  void ReleaseScriptObject();
};
