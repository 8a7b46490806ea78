#include "Shared/Content/QuestData.h"

#include "Shared/Script/ScriptClass.h"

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
  ScriptClass found = ScriptClass::Find(moduleName, className);
  if (!found.mModuleFound)
    return;
  // A class the module lacks also drops the factory of an earlier class, which would make
  // objects of the wrong class.
  mQuestClass = found.mType;
  mClassFactory = found.mFactory;
}

const QuestObjectiveData* QuestData::GetObjective(uint32_t index) const
{
  return index < mObjectives.size() ? &mObjectives[index] : nullptr;
}
