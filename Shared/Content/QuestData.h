#pragma once
// A quest type with its objectives and stages, and the script class that carries its logic.
// Content scripts fill one and hand it to gQuests, which keeps a copy; the index of that copy
// names the quest type in messages and saves. The server drives progress through the script
// functions; the client keeps the names and texts. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/Script/ScriptTypeHandle.h"
#include "Shared/Script/ScriptRef.h"

enum QuestState : int32_t
{
  eHidden = 0,
  eShown = 1, // offered
  eActive = 2,
  eCompleted = 3,
  eFailed = 4,
};

class QuestObjectiveData : public ScriptRef
{
public:
  uint32_t mID = 0; // how the server addresses the objective
  std::string mObjective;
};

class QuestStageData : public ScriptRef
{
public:
  // Server script method: keeps the function and releases the one held before.
  void SetStageScript(AngelScript::asIScriptFunction* function) { mStageFunction.Take(function); }

  uint32_t mID = 0;
  ScriptFunctionHandle mStageFunction; // server: run when the stage is activated
  std::string mDescription;
};

class QuestData : public ScriptRef
{
public:
  // Script methods. Each appends a copy, resets the script's record to a new one so it can be
  // filled again and releases the handle; null is ignored.
  void AddObjective(QuestObjectiveData* objective);
  void AddStage(QuestStageData* stage);

  // Script method: the class of that name in the module of that name becomes the quest's
  // class, with its factory "Class @Class()". A module that does not exist changes nothing; a
  // class the module lacks leaves the quest without a class. Nothing is logged.
  void SetQuestClass(const std::string& moduleName, const std::string& className);

  // Server script methods: keep the function and release the one held before.
  void SetStartedScript(AngelScript::asIScriptFunction* function) { mStartedFunction.Take(function); }
  void SetAcceptedScript(AngelScript::asIScriptFunction* function) { mAcceptedFunction.Take(function); }
  void SetFinishedScript(AngelScript::asIScriptFunction* function) { mFinishedFunction.Take(function); }

  // Null for an index at or beyond the count.
  const QuestObjectiveData* GetObjective(uint32_t index) const;

  std::string mName;
  std::string mEditorName; // how scripts find the quest, without regard to case
  std::string mDescription;
  int32_t mIndex = 0; // position in the quest list
  bool mGameStart = false; // started for each player at the first spawn
  bool mQuestSkipable = false;
  std::vector<QuestObjectiveData> mObjectives;
  std::vector<QuestStageData> mStages;
  ScriptTypeHandle mQuestClass;
  ScriptFunctionHandle mClassFactory;
  ScriptFunctionHandle mStartedFunction;
  ScriptFunctionHandle mAcceptedFunction;
  ScriptFunctionHandle mFinishedFunction;
};
