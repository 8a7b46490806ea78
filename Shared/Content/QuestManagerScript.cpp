// Script view of quest types, their objectives and stages, and the quest manager.

#include "Shared/Content/QuestManager.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

#include <tuple>
#include <utility>

using namespace AngelScript;

// Gives the engine type names without any members, so that the declarations registered later can
// mention them in any order: AddObjective(QuestObjectiveData @) is only accepted once
// QuestObjectiveData is known. A failed call does not stop the ones after it.
int QuestManager::RegisterScriptTypes(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Uncounted: a script's handle does not keep the object alive, so its C++ owner decides how long
  // the handle may be used.
  result += engine->RegisterObjectType("Quest", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterEnum("QuestState");
  const std::pair<const char*, QuestState> states[] = {
    {"eHidden", eHidden}, {"eShown", eShown}, {"eActive", eActive}, {"eCompleted", eCompleted}, {"eFailed", eFailed},
  };
  for (const auto& [name, value] : states)
    result += engine->RegisterEnumValue("QuestState", name, value);
  result += RegisterScriptRefType<QuestObjectiveData>(engine, "QuestObjectiveData");
  result += RegisterScriptRefType<QuestStageData>(engine, "QuestStageData");
  result += RegisterScriptRefType<QuestData>(engine, "QuestData");
  result += engine->RegisterObjectType("QuestManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  return result.Get();
}

int QuestManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Scripts read and write these fields in place at the given byte offset, without a call. Each
  // declared type must therefore match the C++ member exactly, and the string type must already be
  // registered.
  const std::tuple<const char*, const char*, int> properties[] = {
    {"QuestObjectiveData", "uint mID", asOFFSET(QuestObjectiveData, mID)},
    {"QuestObjectiveData", "string mObjective", asOFFSET(QuestObjectiveData, mObjective)},
    {"QuestStageData", "uint mID", asOFFSET(QuestStageData, mID)},
    {"QuestStageData", "string mDescription", asOFFSET(QuestStageData, mDescription)},
    {"QuestData", "string mName", asOFFSET(QuestData, mName)},
    {"QuestData", "string mEditorName", asOFFSET(QuestData, mEditorName)},
    {"QuestData", "string mDescription", asOFFSET(QuestData, mDescription)},
    {"QuestData", "bool mGameStart", asOFFSET(QuestData, mGameStart)},
    {"QuestData", "bool mQuestSkipable", asOFFSET(QuestData, mQuestSkipable)},
  };
  for (const auto& [type, declaration, offset] : properties)
    result += engine->RegisterObjectProperty(type, declaration, offset);
  // The plain @ (not @+) passes a counted reference along with the handle, which the called method
  // must release.
  result += engine->RegisterObjectMethod("QuestData", "void AddObjective(QuestObjectiveData @)",
                                         asMETHOD(QuestData, AddObjective), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("QuestData", "void AddStage(QuestStageData @)", asMETHOD(QuestData, AddStage),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod("QuestData", "void SetQuestClass(const string &in,const string &in)",
                                         asMETHOD(QuestData, SetQuestClass), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("QuestManager", "void NewQuest(QuestData @)", asMETHOD(QuestManager, NewQuest),
                                         asCALL_THISCALL);
  // Takes the address of the pointer, not of the manager, because the property is a handle:
  // scripts see whatever gQuests holds when they run.
  result += engine->RegisterGlobalProperty("QuestManager @ gQuests", &gQuests);
  return result.Get();
}
