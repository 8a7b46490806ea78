// Script view of a player's quests and the server's script setters of the quest records.

#include "Server/Quests/ServerQuest.h"

#include "Shared/Content/QuestData.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

using namespace AngelScript;

// The setters in RegisterScriptInterface take QuestFunction handles, so this funcdef must be
// registered before them. AngelScript reports failure as a negative code, reduced here to -1.
int ServerQuest::RegisterScriptTypes(asIScriptEngine* engine)
{
  return engine->RegisterFuncdef("int QuestFunction(User @, Quest@)") < 0 ? -1 : 0;
}

// Binds the script type Quest to the methods of ServerQuest. The calls use the object pointer as a
// ServerQuest, so a Quest handed to a script must point to one. Failures are gathered in result
// and do not stop the later registrations. asMETHOD takes the bare method name, so overloading one
// of these methods makes its line ambiguous.
int ServerQuest::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterObjectMethod("Quest", "void DisplayObjective(uint)",
                                         asMETHOD(ServerQuest, DisplayObjective), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("Quest", "void CompleteObjective(uint)",
                                         asMETHOD(ServerQuest, CompleteObjective), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("Quest", "void FailObjective(uint)", asMETHOD(ServerQuest, FailObjective),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod("Quest", "void StartStage(uint)", asMETHOD(ServerQuest, StartStage),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod("Quest", "bool GetStage(uint)", asMETHOD(ServerQuest, GetStage),
                                         asCALL_THISCALL);
  // The script enum is passed as a 32-bit integer, which matches the int32_t parameter.
  result += engine->RegisterObjectMethod("Quest", "void SetQuestState(QuestState)",
                                         asMETHOD(ServerQuest, SetQuestState), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("Quest", "void PlaySound(string &in)", asMETHOD(ServerQuest, PlaySound),
                                         asCALL_THISCALL);
  // AngelScript hands the callee its own reference with a handle argument, which is why
  // PlaySoundWithCallback takes the function over.
  result += engine->RegisterObjectMethod("Quest",
                                         "void PlaySoundWithCallback(string &in, UserQuestFunctionCallback@, uint)",
                                         asMETHOD(ServerQuest, PlaySoundWithCallback), asCALL_THISCALL);
  // Properties are bound by byte offset, and scripts can write to these two, as neither is
  // declared const.
  result += engine->RegisterObjectProperty("Quest", "Player @ mPlayer", asOFFSET(ServerQuest, mPlayer));
  result += engine->RegisterObjectProperty("Quest", "uint mID", asOFFSET(ServerQuest, mID));
  result += engine->RegisterObjectMethod("QuestStageData", "void SetStageScript(QuestFunction @)",
                                         asMETHOD(QuestStageData, SetStageScript), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("QuestData", "void SetStartedScript(QuestFunction @)",
                                         asMETHOD(QuestData, SetStartedScript), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("QuestData", "void SetAcceptedScript(QuestFunction @)",
                                         asMETHOD(QuestData, SetAcceptedScript), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("QuestData", "void SetFinishedScript(QuestFunction @)",
                                         asMETHOD(QuestData, SetFinishedScript), asCALL_THISCALL);
  return result.Get();
}
