// A quest mod: a hunt with three objectives and two stages carried by a script class, and
// quests whose class cannot be found.

class HuntQuest
{
  int mKills = 0;
}

bool InstallQuests()
{
  QuestData q;
  QuestObjectiveData o;
  QuestStageData s;
  q.mName = "Hunt";
  q.mEditorName = "Hunt";
  q.mDescription = "Bring meat.";
  q.mGameStart = true;
  o.mID = 10;
  o.mObjective = "Find a deer";
  q.AddObjective(o);
  bool objectiveReset = o.mID == 0 && o.mObjective == "";
  o.mID = 11;
  o.mObjective = "Kill it";
  q.AddObjective(o);
  o.mID = 12;
  o.mObjective = "Bring the meat";
  q.AddObjective(o);
  s.mID = 1;
  s.mDescription = "Tracking";
  q.AddStage(s);
  bool stageReset = s.mID == 0 && s.mDescription == "";
  s.mID = 2;
  s.mDescription = "Return";
  q.AddStage(s);
  q.SetQuestClass("content", "HuntQuest");
  gQuests.NewQuest(q);
  bool questReset = q.mName == "" && q.mEditorName == "" && q.mDescription == "" && !q.mGameStart &&
                    !q.mQuestSkipable;

  q.mName = "Gather";
  q.mQuestSkipable = true;
  q.SetQuestClass("notbuilt", "HuntQuest");
  gQuests.NewQuest(q);

  // A class the module lacks drops the class set before, and its factory.
  q.mName = "Lost";
  q.SetQuestClass("content", "HuntQuest");
  q.SetQuestClass("content", "NoSuchQuest");
  gQuests.NewQuest(q);
  return objectiveReset && stageReset && questReset;
}
