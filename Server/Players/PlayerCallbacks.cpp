// A player's script callbacks: adding, removing and firing them.

#include "Server/Players/Player.h"

#include "Server/Players/InventoryObjectRefArray.h"
#include "Server/Players/ScriptCallback.h"
#include "Server/Quests/ServerQuest.h"
#include "Server/Users/User.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/ObjectRef.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// Calls `call` with every entry of the list under its iteration guard: changes made by the
// callbacks wait until the pass ends.
template <class Entry, class Call>
void RunEntries(CallbackList<Entry>& list, Call call)
{
  // Changes wait until Unlock, so an entry added by a callback gets no call in this pass, while an
  // entry removed by an earlier callback is still called when its turn comes.
  list.Lock();
  const std::vector<Entry>& entries = list.Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    call(entries[i]);
  list.Unlock();
}

// A fresh script reference naming the same target, for one call; the call adds its own
// reference and the holder drops this one afterwards.
class ArgumentRef
{
public:
  // The heap object is counted, so a script that keeps a handle to it can outlive this holder.
  explicit ArgumentRef(const ObjectRef& from) : mRef(new ObjectRef(from)) {}
  ~ArgumentRef() { mRef->Release(); }
  // A copy would release the same single reference a second time, so copying is ruled out.
  ArgumentRef(const ArgumentRef&) = delete;
  ArgumentRef& operator=(const ArgumentRef&) = delete;
  ObjectRef* Get() const { return mRef; }

private:
  ObjectRef* mRef;
};

// Works for any entry type with mFunction and mQuest; the other fields keep their defaults until
// the caller sets them. The removers build entries through here too, so a function passed for
// removal is handed to a handle just as one passed for adding.
template <class Entry>
Entry MakeEntry(asIScriptFunction* function, ServerQuest* quest)
{
  Entry entry;
  entry.mFunction.Take(function);
  entry.mQuest = quest;
  return entry;
}

// Adding and removing both build their entry here, so a removal with the same four arguments
// compares equal to the entry that was added.
SourceCallback MakeSourceEntry(int32_t source, asIScriptFunction* function, ServerQuest* quest, uint32_t value)
{
  SourceCallback entry = MakeEntry<SourceCallback>(function, quest);
  entry.mSource = source;
  entry.mValue = value;
  return entry;
}

// Lower-cases the action, so a callback added for "Jump" is found again by a removal for "JUMP".
ActionCallback MakeActionEntry(const std::string& action, asIScriptFunction* function, ServerQuest* quest,
                               uint32_t value)
{
  ActionCallback entry = MakeEntry<ActionCallback>(function, quest);
  entry.mAction = ToLower(action);
  entry.mValue = value;
  return entry;
}

// Runs the entries that match with (user, quest, value): action and client-event callbacks.
template <class Entry, class Match>
void FireValueCallbacks(CallbackList<Entry>& list, User* user, Match match)
{
  // The quest may be null and is passed on as null, so the script function has to accept that.
  RunEntries(list, [&](const Entry& entry) {
    if (!match(entry))
      return;
    ScriptCallback::Run(entry.mFunction.Get(), [&](asIScriptContext* context) {
      context->SetArgObject(0, user);
      context->SetArgObject(1, entry.mQuest);
      context->SetArgDWord(2, entry.mValue);
    });
  });
}

// Passing the entry itself to Remove works because the list is locked: the element stays in place
// until the pass ends.
template <class Entry>
void RemoveQuestEntries(CallbackList<Entry>& list, const ServerQuest& quest)
{
  RunEntries(list, [&](const Entry& entry) {
    if (entry.mQuest == &quest)
      list.Remove(entry);
  });
}
} // namespace

// A null function is refused before anything is sent, so the client is not asked to watch an
// action that has no callback. Duplicates are not looked for here.
void Player::AddActionCallback(const std::string& action, asIScriptFunction* function, ServerQuest* quest,
                               uint32_t value)
{
  if (function == nullptr)
    return;
  Send(UserMessages::ActionWatch(true, action));
  mActionCallbacks.Add(MakeActionEntry(action, function, quest, value));
}

// Function, quest and value must all match those given when adding, since the list removes by full
// equality. The message goes out whether or not an entry matched.
void Player::RemoveActionCallback(const std::string& action, asIScriptFunction* function, ServerQuest* quest,
                                  uint32_t value)
{
  Send(UserMessages::ActionWatch(false, action));
  mActionCallbacks.Remove(MakeActionEntry(action, function, quest, value));
}

// Works like AddActionCallback, but for the events of ClientCallbackSource, which the client has
// to be told to report.
void Player::AddClientCallback(int32_t source, asIScriptFunction* function, ServerQuest* quest, uint32_t value)
{
  if (function == nullptr)
    return;
  Send(UserMessages::EventWatch(true, source));
  mClientCallbacks.Add(MakeSourceEntry(source, function, quest, value));
}

void Player::RemoveClientCallback(int32_t source, asIScriptFunction* function, ServerQuest* quest, uint32_t value)
{
  Send(UserMessages::EventWatch(false, source));
  mClientCallbacks.Remove(MakeSourceEntry(source, function, quest, value));
}

// Sends no watch message, because these events are fired from server code. The same list also
// holds the kill and crafting entries, told apart by source alone. The source also fixes the
// arguments the function receives, so a function must be registered under the source whose
// argument list it expects.
void Player::AddItemCallback(int32_t source, asIScriptFunction* function, ServerQuest* quest, uint32_t value)
{
  if (function != nullptr)
    mItemCallbacks.Add(MakeSourceEntry(source, function, quest, value));
}

void Player::RemoveItemCallback(int32_t source, asIScriptFunction* function, ServerQuest* quest, uint32_t value)
{
  mItemCallbacks.Remove(MakeSourceEntry(source, function, quest, value));
}

// The period is stored only as part of the entry; CalcPeriodicCallbacks does not look at it.
void Player::AddPeriodicCallback(asIScriptFunction* function, ServerQuest* quest, float period)
{
  if (function == nullptr)
    return;
  PeriodicCallback entry = MakeEntry<PeriodicCallback>(function, quest);
  entry.mPeriod = period;
  mPeriodicCallbacks.Add(entry);
}

// The period plays no part in which entry goes: the first with the function and quest does.
void Player::RemovePeriodicCallback(asIScriptFunction* function, ServerQuest* quest)
{
  PeriodicCallback wanted = MakeEntry<PeriodicCallback>(function, quest);
  for (const PeriodicCallback& entry : mPeriodicCallbacks.Entries())
    if (entry.mQuest == quest && SameFunction(entry.mFunction, wanted.mFunction))
    {
      // Remove gets a copy, as the loop's reference points into the list being changed. The copy
      // carries the stored period, which full equality needs: with entries of periods 5 and 10 for
      // the same function and quest, in that order, the one with 5 goes. The return must follow at
      // once, because the loop's iterators may no longer be valid.
      mPeriodicCallbacks.Remove(PeriodicCallback(entry));
      return;
    }
}

// The comparison is exact and the stored actions are lower-cased, so the caller must pass the
// action in lower case.
void Player::FireActionCallbacks(const std::string& action)
{
  FireValueCallbacks(mActionCallbacks, mUser, [&](const ActionCallback& entry) { return entry.mAction == action; });
}

void Player::FireClientCallbacks(int32_t source)
{
  FireValueCallbacks(mClientCallbacks, mUser, [&](const SourceCallback& entry) { return entry.mSource == source; });
}

// Shared pass for item, crafting and kill callbacks. It sets arguments 0 (user) and 1 (quest) and
// leaves those from 2 on to `arguments`, which runs once for each matching entry just before its
// call.
void Player::FireSourceCallbacks(int32_t source, const std::function<void(asIScriptContext*, const SourceCallback&)>& arguments)
{
  User* user = mUser;
  RunEntries(mItemCallbacks, [&](const SourceCallback& entry) {
    if (entry.mSource != source)
      return;
    ScriptCallback::Run(entry.mFunction.Get(), [&](asIScriptContext* context) {
      context->SetArgObject(0, user);
      context->SetArgObject(1, entry.mQuest);
      arguments(context, entry);
    });
  });
}

// The amount goes to the scripts as given, sign included: HandleUseItem passes a positive amount
// for eaten items, HandleDropItem a negative one for dropped items.
void Player::FireItemCallbacks(CallbackSource source, const ObjectRef& from, ObjectID item, float amount)
{
  std::vector<InventoryObject> items(1, InventoryObject(item.mType));
  items[0].mTypeID = item;
  items[0].mCount = amount;
  // The array and the reference are built once and must stay alive until the pass is over, since
  // every matching call is given these same two.
  InventoryObjectRefArray array(items);
  ArgumentRef reference(from);
  FireSourceCallbacks(source, [&](asIScriptContext* context, const SourceCallback& entry) {
    context->SetArgObject(2, &array);
    context->SetArgDWord(3, static_cast<asDWORD>(source));
    context->SetArgDWord(4, entry.mValue);
    context->SetArgObject(5, reference.Get());
  });
}

void Player::FireCraftingCallbacks(uint32_t recipe, float amount)
{
  FireSourceCallbacks(eCraftingSource, [&](asIScriptContext* context, const SourceCallback& entry) {
    context->SetArgDWord(2, recipe);
    context->SetArgFloat(3, amount);
    context->SetArgDWord(4, entry.mValue);
  });
}

// Kill functions take four arguments: user, quest, victim and value. Unlike the crafting and item
// forms they get neither an amount nor a source.
void Player::FireKillCallbacks(const ObjectRef& victim)
{
  ArgumentRef reference(victim);
  FireSourceCallbacks(eKillSource, [&](asIScriptContext* context, const SourceCallback& entry) {
    context->SetArgObject(2, reference.Get());
    context->SetArgDWord(3, entry.mValue);
  });
}

void Player::CalcPeriodicCallbacks(float dt)
{
  mPeriodicTimer += dt;
  if (mPeriodicTimer < kPeriodicInterval)
    return;
  // Subtracting instead of resetting keeps the remainder, so the average rate holds when frames do
  // not line up with the interval. At most one pass runs per call: starting from zero, a dt of
  // three intervals gives a pass now and one in each of the next two calls.
  mPeriodicTimer -= kPeriodicInterval;
  User* user = mUser;
  RunEntries(mPeriodicCallbacks, [&](const PeriodicCallback& entry) {
    ScriptCallback::Run(entry.mFunction.Get(), [&](asIScriptContext* context) {
      context->SetArgObject(0, user);
      context->SetArgObject(1, entry.mQuest);
    });
  });
}

// Detaches a quest from all the callback lists. Pending sounds carry only the quest's id and are
// matched by it; the other entries are matched by the quest's address.
void Player::RemoveQuestCallbacks(const ServerQuest& quest)
{
  RunEntries(mPendingSounds, [&](const PendingSound& sound) {
    if (sound.mQuestId != quest.mID || sound.mFunction.Get() == nullptr)
      return;
    // The sound stays pending without its callback.
    mPendingSounds.Remove(sound);
    // Entries are read-only during the pass, so the change is made by removing the old entry and
    // adding an altered copy. Name, quest id and verify id stay the same.
    PendingSound silent = sound;
    silent.mFunction = ScriptFunctionHandle();
    silent.mValue = 0;
    mPendingSounds.Add(silent);
  });
  RemoveQuestEntries(mPeriodicCallbacks, quest);
  RunEntries(mActionCallbacks, [&](const ActionCallback& entry) {
    if (entry.mQuest != &quest)
      return;
    // The removal is held back until the pass ends, so entry.mAction can still be read for the
    // message below.
    mActionCallbacks.Remove(entry);
    Send(UserMessages::ActionWatch(false, entry.mAction));
  });
  RunEntries(mClientCallbacks, [&](const SourceCallback& entry) {
    if (entry.mQuest != &quest)
      return;
    mClientCallbacks.Remove(entry);
    Send(UserMessages::EventWatch(false, entry.mSource));
  });
  RemoveQuestEntries(mItemCallbacks, quest);
}
