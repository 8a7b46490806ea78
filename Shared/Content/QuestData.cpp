#include "Shared/Content/QuestData.h"

#include "Shared/Script/ScriptManager.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// The engine of the script that is running, else the program's.
asIScriptEngine* CurrentEngine()
{
  if (asIScriptContext* context = asGetActiveContext())
    return context->GetEngine();
  return gScript ? gScript->Engine() : nullptr;
}
} // namespace

void QuestData::AddObjective(QuestObjectiveData* objective)
{
  if (!objective)
    return;
  mObjectives.push_back(*objective);
  *objective = QuestObjectiveData();
  objective->Release();
}

void QuestData::AddStage(QuestStageData* stage)
{
  if (!stage)
    return;
  mStages.push_back(*stage);
  *stage = QuestStageData();
  stage->Release();
}

void QuestData::SetQuestClass(const std::string& moduleName, const std::string& className)
{
  asIScriptEngine* engine = CurrentEngine();
  asIScriptModule* module = engine ? engine->GetModule(moduleName.c_str(), asGM_ONLY_IF_EXISTS) : nullptr;
  if (!module)
    return;
  int typeId = module->GetTypeIdByDecl(className.c_str());
  asITypeInfo* type = typeId > 0 ? engine->GetTypeInfoById(typeId) : nullptr;
  if (type)
    type->AddRef();
  mQuestClass.Take(type);
  if (!type)
  {
    // A factory left from an earlier class would make objects of the wrong class.
    mClassFactory.Take(nullptr);
    return;
  }
  asIScriptFunction* factory = type->GetFactoryByDecl((className + " @" + className + "()").c_str());
  if (factory)
    factory->AddRef();
  mClassFactory.Take(factory);
}

const QuestObjectiveData* QuestData::GetObjective(uint32_t index) const
{
  return index < mObjectives.size() ? &mObjectives[index] : nullptr;
}
