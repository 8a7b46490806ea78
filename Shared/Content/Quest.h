#pragma once
// One quest of a player: which quest type, the server's id for it, its state and the state of
// each objective. The client keeps one per quest of the local player, filled from the server's
// quest messages; the server's quest object builds on the same fields. Engine thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PacketData;

class Quest
{
public:
  // Receives the console lines a quest message shows.
  using ConsoleLine = std::function<void(const std::string&)>;

  // Reads a quest state message (positioned after its id and sub-type) into this record:
  // instance id, quest type, state, then the objective states, with "Existing Quest: ",
  // "Quest Available: " and "Existing Objective: " lines for the console. A count of objective
  // states that differs from the type's is logged and leaves them all 0 (the record is still
  // good, 0). A quest type outside gQuests or a message that ends early is refused with a log
  // line: -1, and the record must not be kept.
  int StartQuestClient(PacketData& packet, const ConsoleLine& console);

  int32_t mQuestType = 0; // index into gQuests
  int32_t mID = 0;        // given by the server
  int32_t mState = 0;     // a QuestState
  std::vector<int32_t> mObjectiveStates; // by the type's objective order: 0 hidden, 1 shown, 2 completed, 3 failed
};
