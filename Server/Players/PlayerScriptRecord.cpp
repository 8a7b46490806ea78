// The quests, script callbacks and quest sounds of the player record in the users save section.
// Callbacks are stored by function and module name and found again on load; one whose module or
// function is gone, or whose function is now declared differently, is dropped with a log line.

#include "Server/Players/Player.h"

#include "Server/Quests/ServerQuest.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Script/ScriptManager.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// The smallest stored entries: a callback with empty names, a periodic one, a pending sound, a
// heard sound.
constexpr uint32_t kSmallestCallback = 14;
constexpr uint32_t kSmallestPeriodic = 10;
constexpr uint32_t kSmallestPendingSound = 14;
constexpr uint32_t kSmallestHeardSound = 5;
constexpr uint32_t kSmallestQuest = 20;

// The function a stored callback names; a delegate is stored by its method.
asIScriptFunction* Named(const ScriptFunctionHandle& handle)
{
  // Null is passed on for an empty handle, so callers test the result before asking it for names.
  asIScriptFunction* function = handle.Get();
  if (function != nullptr && function->GetFuncType() == asFUNC_DELEGATE)
    function = function->GetDelegateFunction();
  return function;
}

// Writes two strings in either case: without a function both are empty, so the quest id and value
// that follow keep their place for the reader.
void WriteFunction(PacketData& record, const ScriptFunctionHandle& handle)
{
  asIScriptFunction* function = Named(handle);
  // AngelScript gives a null module name for a function that belongs to no script module, such as
  // one the application registered.
  const char* module = function != nullptr ? function->GetModuleName() : nullptr;
  record.AddString(function != nullptr ? function->GetName() : "");
  record.AddString(module != nullptr ? module : "");
}

// Turns the quest pointer into an id, since a pointer means nothing in the next run; 0 stands for
// no quest.
int32_t QuestId(const ServerQuest* quest)
{
  return quest != nullptr ? quest->mID : 0;
}

// Serves both the client and the item callbacks, whose entries have the same five parts: source,
// function name, module name, quest id, value. The loop over `items` in ReadQuestsAndCallbacks
// must take them in this order.
void WriteSourceList(PacketData& record, const CallbackList<SourceCallback>& list)
{
  record.AddUInt(static_cast<uint32_t>(list.Entries().size()));
  for (const SourceCallback& entry : list.Entries())
  {
    record.AddInt(entry.mSource);
    WriteFunction(record, entry.mFunction);
    record.AddInt(QuestId(entry.mQuest));
    record.AddUInt(entry.mValue);
  }
}

// The stored function, with a reference for the caller, when its module still declares a
// function of that name as the function type `funcdef`; null with a log line otherwise.
asIScriptFunction* FindFunction(const std::string& name, const std::string& moduleName, const char* funcdef,
                                int32_t accountId)
{
  std::string what = "Saved callback " + moduleName + ":" + name + " of player " + std::to_string(accountId);
  asIScriptEngine* engine = gScript != nullptr ? gScript->Engine() : nullptr;
  // asGM_ONLY_IF_EXISTS makes GetModule return null for an unknown name instead of creating an
  // empty module. Without a script host or engine the module is null as well, so that case ends in
  // the same warning.
  asIScriptModule* module = engine != nullptr ? engine->GetModule(moduleName.c_str(), asGM_ONLY_IF_EXISTS) : nullptr;
  if (module == nullptr)
  {
    LOG_WARNING(what + " was dropped: no script module of that name");
    return nullptr;
  }
  // GetFunctionByName gives null both when the name is missing and when overloads share it, so a
  // function that has since gained an overload is dropped too.
  asIScriptFunction* function = module->GetFunctionByName(name.c_str());
  if (function == nullptr)
  {
    LOG_WARNING(what + " was dropped: the module has no single function of that name");
    return nullptr;
  }
  // GetTypeIdByDecl is negative when the engine knows no such funcdef. The compatibility test
  // compares signatures, so a callback whose parameters changed in the script is not called with
  // the wrong arguments.
  int typeId = engine->GetTypeIdByDecl(funcdef);
  if (typeId < 0 || !function->IsCompatibleWithTypeId(typeId))
  {
    LOG_WARNING(what + " was dropped: it is no longer a " + funcdef);
    return nullptr;
  }
  // GetFunctionByName adds no reference of its own, so one is added here for the caller to own;
  // ReadQuestSounds hands it to the handle with Take.
  function->AddRef();
  return function;
}

const char* ItemFuncdef(int32_t source)
{
  switch (source)
  {
  case eKillSource:
    return "KillCallback";
  case eCraftingSource:
    return "CraftingCallback";
  default:
    return "ItemCallback";
  }
}
} // namespace

// The record has no field tags, so the order here and in ReadQuestsAndCallbacks must change
// together. Quests go first because the reader turns the callbacks' quest ids back into pointers
// with GetQuest, which needs the quests in place.
void Player::WriteQuestsAndCallbacks(PacketData& record) const
{
  record.AddUInt(static_cast<uint32_t>(mQuests.size()));
  for (const std::unique_ptr<ServerQuest>& quest : mQuests)
    quest->Write(record);
  record.AddUInt(static_cast<uint32_t>(mActionCallbacks.Entries().size()));
  for (const ActionCallback& entry : mActionCallbacks.Entries())
  {
    record.AddString(entry.mAction);
    WriteFunction(record, entry.mFunction);
    record.AddInt(QuestId(entry.mQuest));
    record.AddUInt(entry.mValue);
  }
  WriteSourceList(record, mClientCallbacks);
  WriteSourceList(record, mItemCallbacks);
  record.AddUInt(static_cast<uint32_t>(mPeriodicCallbacks.Entries().size()));
  for (const PeriodicCallback& entry : mPeriodicCallbacks.Entries())
  {
    record.AddFloat(entry.mPeriod);
    WriteFunction(record, entry.mFunction);
    record.AddInt(QuestId(entry.mQuest));
  }
}

void Player::WriteQuestSounds(PacketData& record) const
{
  record.AddUInt(static_cast<uint32_t>(mHeardSounds.size()));
  for (const HeardSound& sound : mHeardSounds)
  {
    record.AddInt(sound.mQuestId);
    record.AddString(sound.mName);
  }
  record.AddUInt(static_cast<uint32_t>(mPendingSounds.Entries().size()));
  for (const PendingSound& sound : mPendingSounds.Entries())
  {
    record.AddInt(sound.mQuestId);
    record.AddString(sound.mName);
    record.AddUInt(sound.mValue);
    record.AddInt(sound.mVerifyId);
    // A pending sound may have no function. The flag tells the reader whether two names follow.
    record.AddBool(sound.mFunction.Get() != nullptr);
    if (sound.mFunction.Get() != nullptr)
      WriteFunction(record, sound.mFunction);
  }
}

// Returns 0, or -1 when the record turned bad. Quests and callbacks added before the damage was
// met stay in the player, so a caller that gets -1 holds a partly filled one.
int Player::ReadQuestsAndCallbacks(PacketData& record)
{
  uint32_t quests = record.GetCount(kSmallestQuest);
  for (uint32_t i = 0; i < quests && !record.IsBad(); ++i)
    if (std::unique_ptr<ServerQuest> quest = ServerQuest::Read(record, *this))
      mQuests.push_back(std::move(quest));
  uint32_t actions = record.GetCount(kSmallestCallback);
  for (uint32_t i = 0; i < actions && !record.IsBad(); ++i)
  {
    // The fields are read into locals one statement at a time because C++ does not fix the order
    // in which call arguments are evaluated.
    std::string action = record.GetString();
    std::string name = record.GetString();
    std::string module = record.GetString();
    ServerQuest* quest = GetQuest(record.GetUInt());
    uint32_t value = record.GetUInt();
    if (!record.IsBad())
      AddActionCallback(action, FindFunction(name, module, "UserFunctionCallback", mAccountId), quest, value);
  }
  for (bool items : {false, true})
  {
    uint32_t count = record.GetCount(kSmallestCallback);
    for (uint32_t i = 0; i < count && !record.IsBad(); ++i)
    {
      int32_t source = record.GetInt();
      std::string name = record.GetString();
      std::string module = record.GetString();
      ServerQuest* quest = GetQuest(record.GetUInt());
      uint32_t value = record.GetUInt();
      if (record.IsBad())
        break;
      const char* funcdef = items ? ItemFuncdef(source) : "UserFunctionCallback";
      asIScriptFunction* function = FindFunction(name, module, funcdef, mAccountId);
      if (items)
        AddItemCallback(source, function, quest, value);
      else
        AddClientCallback(source, function, quest, value);
    }
  }
  uint32_t periodic = record.GetCount(kSmallestPeriodic);
  for (uint32_t i = 0; i < periodic && !record.IsBad(); ++i)
  {
    float period = record.GetFloat();
    std::string name = record.GetString();
    std::string module = record.GetString();
    ServerQuest* quest = GetQuest(record.GetUInt());
    if (record.IsBad())
      break;
    // Tested before FindFunction, so no function reference is taken for an entry that is skipped.
    // The entry's fields are already read, so the next one starts at the right place.
    if (quest == nullptr)
    {
      LOG_WARNING("Saved periodic callback " + module + ":" + name + " of player " + std::to_string(mAccountId) +
                  " was dropped: its quest is gone");
      continue;
    }
    AddPeriodicCallback(FindFunction(name, module, "QuestFunction", mAccountId), quest, period);
  }
  return record.IsBad() ? -1 : 0;
}

int Player::ReadQuestSounds(PacketData& record)
{
  uint32_t heard = record.GetCount(kSmallestHeardSound);
  for (uint32_t i = 0; i < heard && !record.IsBad(); ++i)
  {
    HeardSound sound;
    sound.mQuestId = record.GetInt();
    sound.mName = record.GetString();
    mHeardSounds.push_back(std::move(sound));
  }
  uint32_t pending = record.GetCount(kSmallestPendingSound);
  for (uint32_t i = 0; i < pending && !record.IsBad(); ++i)
  {
    PendingSound sound;
    sound.mQuestId = record.GetInt();
    sound.mName = record.GetString();
    sound.mValue = record.GetUInt();
    sound.mVerifyId = record.GetInt();
    if (record.GetBool())
    {
      std::string name = record.GetString();
      std::string module = record.GetString();
      // Take receives the reference FindFunction added. When the function is dropped, the sound
      // itself is still added below.
      if (!record.IsBad())
        sound.mFunction.Take(FindFunction(name, module, "UserQuestFunctionCallback", mAccountId));
    }
    if (!record.IsBad())
      mPendingSounds.Add(sound);
  }
  return record.IsBad() ? -1 : 0;
}
