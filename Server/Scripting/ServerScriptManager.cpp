/*
 * Gives content scripts a way to hand hooks to the server and runs those hooks with a time limit.
 * A script call on gScript enters through a free wrapper, which forwards to a member function that
 * stores the function handle together with its reference. Start-up, shutdown and world-generation
 * hooks sit in plain lists, save and load hooks carry a record name, and periodic hooks carry a
 * countdown. Changes to the periodic list made while it is being walked wait in two pending lists
 * until the outermost walk ends. Initialize must succeed before scripts that use these methods are
 * built.
 */
#include "Server/Scripting/ServerScriptManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Script/ScriptCall.h"

#include <algorithm>

using namespace AngelScript;

namespace
{
// The smallest stored record: an empty name's NUL, the version and the byte count.
constexpr uint32_t kMinRecordBytes = 1 + 4 + 4;

// gScript is the server's manager on the server; the methods below reach it through the
// script-visible base type.
ServerScriptManager* Host(ScriptManager* self)
{
  // The cast is unchecked, so these wrappers may only be registered on an engine whose gScript is
  // a ServerScriptManager.
  return static_cast<ServerScriptManager*>(self);
}

// The manager comes last in these wrappers because RegisterHooks registers them with
// asCALL_CDECL_OBJLAST. The other parameters keep the order of the script declaration.
void ScriptAddPeriodic(asIScriptFunction* function, float period, ScriptManager* self)
{
  Host(self)->AddPeriodicScript(function, period);
}
void ScriptRemovePeriodic(asIScriptFunction* function, ScriptManager* self)
{
  Host(self)->RemovePeriodicScript(function);
}
void ScriptAddShutdown(asIScriptFunction* function, ScriptManager* self)
{
  Host(self)->AddShutdownScript(function);
}
void ScriptAddStartup(asIScriptFunction* function, ScriptManager* self)
{
  Host(self)->AddStartupScript(function);
}
void ScriptAddWorldGen(asIScriptFunction* function, ScriptManager* self)
{
  Host(self)->AddWorldGenScript(function);
}
void ScriptAddSave(asIScriptFunction* function, const std::string& name, asUINT version, ScriptManager* self)
{
  Host(self)->AddSaveScript(function, name, version);
}
void ScriptAddLoad(asIScriptFunction* function, const std::string& name, ScriptManager* self)
{
  Host(self)->AddLoadScript(function, name);
}
int ScriptGetConfigInt(const std::string& key, ScriptManager* self)
{
  return Host(self)->GetConfigInt(key);
}
bool ScriptGetConfigBool(const std::string& key, ScriptManager* self)
{
  return Host(self)->GetConfigBool(key);
}
float ScriptGetConfigFloat(const std::string& key, ScriptManager* self)
{
  return Host(self)->GetConfigFloat(key);
}

void Release(asIScriptFunction* function)
{
  if (function)
    function->Release();
}

// A script may hand over a null handle; it is dropped with a warning.
bool Present(asIScriptFunction* function, const char* method)
{
  if (function)
    return true;
  LOG_WARNING(std::string(method) + ": no function given");
  return false;
}
} // namespace

ServerScriptManager::ServerScriptManager(const SettingsFile* settings) : ScriptManager(eServer), mSettings(settings)
{
}

ServerScriptManager::~ServerScriptManager()
{
  // The functions belong to the engine, so the references held here have to go before Shutdown
  // takes it down.
  for (auto* list : {&mStartupFunctions, &mShutdownFunctions, &mWorldGenFunctions})
    for (asIScriptFunction* function : *list)
      Release(function);
  for (auto* list : {&mSaveFunctions, &mLoadFunctions})
    for (NamedFunction& entry : *list)
      Release(entry.mFunction);
  for (auto* list : {&mPeriodic, &mPendingAdditions})
    for (PeriodicScript& entry : *list)
      Release(entry.mFunction);
  // A pending removal owns the reference its caller passed in, separate from the one held by the
  // matching periodic entry.
  for (asIScriptFunction* function : mPendingRemovals)
    Release(function);
  Shutdown();
}

int ServerScriptManager::Initialize()
{
  // The base class goes first: the hooks are added as methods of the script type ScriptManager and
  // use its function types, which the engine must already know.
  int result = ScriptManager::Initialize();
  if (result < 0)
    return result;
  RegisterHooks();
  return 0;
}

void ServerScriptManager::RegisterHooks()
{
  asIScriptEngine* engine = Engine();
  struct Method
  {
    const char* declaration;
    asSFuncPtr function;
  };
  // asFUNCTION erases the C++ signature, so the compiler cannot notice when a declaration string
  // and its wrapper drift apart. Change both together.
  const Method methods[] = {
    {"void AddPeriodicScript(StandardFunction@, float period)", asFUNCTION(ScriptAddPeriodic)},
    {"void RemovePeriodicScript(StandardFunction@)", asFUNCTION(ScriptRemovePeriodic)},
    {"void AddShutdownScript(StandardFunction@)", asFUNCTION(ScriptAddShutdown)},
    {"void AddStartupScript(StandardFunction@)", asFUNCTION(ScriptAddStartup)},
    {"void AddSaveScript(SaveRecordFunction@, string, uint)", asFUNCTION(ScriptAddSave)},
    {"void AddLoadScript(LoadRecordFunction@, string)", asFUNCTION(ScriptAddLoad)},
    {"void AddWorldGenScript(StandardFunction@)", asFUNCTION(ScriptAddWorldGen)},
    {"int GetConfigInt(const string &in)", asFUNCTION(ScriptGetConfigInt)},
    {"bool GetConfigBool(const string &in)", asFUNCTION(ScriptGetConfigBool)},
    {"float GetConfigFloat(const string &in)", asFUNCTION(ScriptGetConfigFloat)},
  };
  for (const Method& method : methods)
    engine->RegisterObjectMethod("ScriptManager", method.declaration, method.function, asCALL_CDECL_OBJLAST);
}

void ServerScriptManager::AddPeriodicScript(asIScriptFunction* function, float period)
{
  if (!Present(function, "AddPeriodicScript"))
    return;
  // The timer starts at 0, so the first run comes on the next step with a positive length, not
  // after a full period.
  PeriodicScript entry{function, 0.0f, period};
  // CalcPeriodicScripts holds a reference into mPeriodic while a hook runs. A push_back at that
  // moment could move the entries and leave that reference dangling.
  if (mPeriodicDepth > 0)
    mPendingAdditions.push_back(entry);
  else
    mPeriodic.push_back(entry);
}

void ServerScriptManager::RemovePeriodicScript(asIScriptFunction* function)
{
  if (!Present(function, "RemovePeriodicScript"))
    return;
  if (mPeriodicDepth > 0)
  {
    // The reference stays with the pending list until ApplyPendingPeriodicChanges releases it.
    // Until then the entry remains in mPeriodic and can still run in the current pass.
    mPendingRemovals.push_back(function);
    return;
  }
  for (size_t i = 0; i < mPeriodic.size(); ++i)
  {
    if (SameFunction(mPeriodic[i].mFunction, function))
    {
      // Two references are dropped on a match: the entry's own here, and the argument's at the
      // end, which is released whether or not a match was found.
      Release(mPeriodic[i].mFunction);
      // The last entry fills the gap, so the order of periodic functions is not kept across
      // removals.
      mPeriodic[i] = mPeriodic.back();
      mPeriodic.pop_back();
      // One call removes one entry; a function added twice has to be removed twice.
      break;
    }
  }
  Release(function);
}

void ServerScriptManager::AddShutdownScript(asIScriptFunction* function)
{
  if (Present(function, "AddShutdownScript"))
    mShutdownFunctions.push_back(function);
}

void ServerScriptManager::AddStartupScript(asIScriptFunction* function)
{
  if (Present(function, "AddStartupScript"))
    mStartupFunctions.push_back(function);
}

void ServerScriptManager::AddWorldGenScript(asIScriptFunction* function)
{
  if (Present(function, "AddWorldGenScript"))
    mWorldGenFunctions.push_back(function);
}

void ServerScriptManager::AddSaveScript(asIScriptFunction* function, const std::string& name, uint32_t version)
{
  if (Present(function, "AddSaveScript"))
    mSaveFunctions.push_back({function, name, version, false});
}

void ServerScriptManager::AddLoadScript(asIScriptFunction* function, const std::string& name)
{
  if (Present(function, "AddLoadScript"))
    mLoadFunctions.push_back({function, name, 0, false});
}

int ServerScriptManager::GetConfigInt(const std::string& key) const
{
  // Without a settings file the three getters answer 0, false and 0.0.
  return mSettings ? mSettings->GetInt(key) : 0;
}

bool ServerScriptManager::GetConfigBool(const std::string& key) const
{
  return mSettings ? mSettings->GetBool(key) : false;
}

float ServerScriptManager::GetConfigFloat(const std::string& key) const
{
  return mSettings ? mSettings->GetFloat(key) : 0.0f;
}

// Two handles are the same hook when they are the same function, or delegates of the same
// method on the same object.
bool ServerScriptManager::SameFunction(const asIScriptFunction* a, const asIScriptFunction* b)
{
  if (a == b)
    return true;
  // Scripts that build a delegate for the same method twice get two different function objects, so
  // comparing pointers alone would miss the removal of a delegate hook.
  if (!a || !b || !a->GetDelegateFunction() || !b->GetDelegateFunction())
    return false;
  return a->GetDelegateFunction() == b->GetDelegateFunction() && a->GetDelegateObject() == b->GetDelegateObject();
}

void ServerScriptManager::RunFunctions(const std::vector<asIScriptFunction*>& functions)
{
  // A hook may register more hooks of the same kind while the list runs: walk by index.
  for (size_t i = 0; i < functions.size(); ++i)
  {
    ScriptCall call(*this, functions[i]);
    call.Execute(kHookTimeLimitSeconds);
  }
}

void ServerScriptManager::CalcPeriodicScripts(float stepSeconds)
{
  // A depth count instead of a flag lets a nested pass end without applying changes under the
  // outer one.
  ++mPeriodicDepth;
  for (PeriodicScript& entry : mPeriodic)
    RunPeriodic(entry, stepSeconds);
  if (--mPeriodicDepth == 0)
    ApplyPendingPeriodicChanges();
}

// A function runs at most once per step however small its period; a timer that stays negative
// runs it again on the next step.
void ServerScriptManager::RunPeriodic(PeriodicScript& entry, float stepSeconds)
{
  entry.mTimer -= stepSeconds;
  if (entry.mTimer >= 0.0f)
    return;
  // Adding the period instead of assigning it keeps the overshoot, so runs do not drift. With
  // period 10 and steps of 0.25, the timer goes from 0 to -0.25, runs and becomes 9.75; 39 steps
  // later it is 0, which does not run yet, and the 40th step runs it again.
  entry.mTimer += entry.mPeriod;
  ScriptCall call(*this, entry.mFunction);
  call.Execute(kPeriodicTimeLimitSeconds);
}

void ServerScriptManager::ApplyPendingPeriodicChanges()
{
  // Additions go in before removals are matched, so a function both added and then removed during
  // one pass does not survive it.
  mPeriodic.insert(mPeriodic.end(), mPendingAdditions.begin(), mPendingAdditions.end());
  mPendingAdditions.clear();
  std::vector<asIScriptFunction*> removals;
  removals.swap(mPendingRemovals);
  size_t place = 0;
  while (place < mPeriodic.size() && !removals.empty())
  {
    // Each removal is used up by one entry. After a match the place is not advanced, because the
    // former last entry now stands there and is still unchecked: removing A from A, B, C gives C,
    // B, and C is looked at next.
    auto match = std::find_if(removals.begin(), removals.end(),
                              [&](asIScriptFunction* removal) { return SameFunction(mPeriodic[place].mFunction, removal); });
    if (match == removals.end())
    {
      ++place;
      continue;
    }
    Release(mPeriodic[place].mFunction);
    mPeriodic[place] = mPeriodic.back();
    mPeriodic.pop_back();
    Release(*match);
    removals.erase(match);
  }
  // Removals that matched nothing still own a reference.
  for (asIScriptFunction* unmatched : removals)
    Release(unmatched);
}

// Save functions take the record alone and pass a null version; load functions take the version as
// a second argument. Arguments can be set only on a prepared context, hence the Ready check before
// them.
void ServerScriptManager::RunRecordFunction(asIScriptFunction* function, PacketData& record, const uint32_t* version)
{
  ScriptCall call(*this, function);
  if (!call.Ready())
    return;
  call.Context()->SetArgObject(0, &record);
  if (version)
    call.Context()->SetArgDWord(1, *version);
  call.Execute(kHookTimeLimitSeconds);
}

void ServerScriptManager::SaveRecords(PacketData& save)
{
  save.AddUInt(static_cast<uint32_t>(mSaveFunctions.size()));
  for (size_t i = 0; i < mSaveFunctions.size(); ++i)
  {
    // A function that throws still saves what it wrote before the exception.
    PacketData record;
    // Each function writes to its own buffer, because the byte count has to precede the bytes in
    // the save. A record named "ore" with 5 bytes takes 4 + 4 + 4 + 5 = 17 bytes.
    RunRecordFunction(mSaveFunctions[i].mFunction, record, nullptr);
    save.AddString(mSaveFunctions[i].mName);
    save.AddUInt(mSaveFunctions[i].mVersion);
    save.AddBlob(record.mData.data(), record.Size());
  }
}

int ServerScriptManager::LoadRecords(PacketData& load)
{
  // A save refused part of the way is followed by another copy: every function hears of it again.
  for (auto& function : mLoadFunctions)
    function.mDone = false;
  int result = 0;
  uint32_t count = load.GetCount(kMinRecordBytes);
  for (uint32_t i = 0; i < count && !load.IsBad(); ++i)
  {
    std::string name = load.GetString();
    uint32_t version = load.GetUInt();
    PacketData record;
    // A record that cannot be read whole is not handed to a script.
    if (load.GetBlob(record) < 0 || load.IsBad())
      break;
    RunLoadScript(record, name, version);
  }
  if (load.IsBad())
  {
    LOG_ERROR("Script records in the save are damaged; the records after the damage are skipped");
    result = -1;
  }
  // This also runs after damage, so load functions whose record was lost still get their call. The
  // index and the fresh size check keep the walk valid if a load function registers another.
  for (size_t i = 0; i < mLoadFunctions.size(); ++i)
  {
    if (mLoadFunctions[i].mDone)
      continue;
    PacketData empty;
    uint32_t version = 0;
    RunRecordFunction(mLoadFunctions[i].mFunction, empty, &version);
  }
  return result;
}

// The first match takes the record, so a second function under the same name counts as having got
// none and LoadRecords gives it an empty one. Two stored records of one name both go to the same
// function.
void ServerScriptManager::RunLoadScript(PacketData& record, const std::string& name, uint32_t version)
{
  std::string lowered = ToLower(name);
  for (size_t i = 0; i < mLoadFunctions.size(); ++i)
  {
    if (ToLower(mLoadFunctions[i].mName) != lowered)
      continue;
    RunRecordFunction(mLoadFunctions[i].mFunction, record, &version);
    // Set even when the function failed, so it is not called again with an empty record.
    mLoadFunctions[i].mDone = true;
    return;
  }
  // The record is dropped: its data is not kept for the next save.
  LOG_WARNING("Did not find matching load script for record name: " + lowered);
}
