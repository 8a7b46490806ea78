// The interaction windows' messages (12) and the quest messages (16).
#include "Client/Connection/Connection.h"

#include "Client/Console/Console.h"
#include "Client/Players/EntityManager.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/InteractMessages.h"

namespace
{
using namespace GameMessages;

constexpr const char* kObjectiveCompleteSound = "Quest Objective Complete";

// Runs a hook only when one is installed. IsSet answers 0 for an installed hook, so the comparison
// reads the other way round from its name. An absent hook is passed over silently, and a message
// meant for it stays unread.
template <class Hook, class... Args>
void Call(const Hook& hook, Args&&... args)
{
  if (hook.IsSet() == 0)
    hook(std::forward<Args>(args)...);
}

// Null means either that there is no quest manager or that no quest has this id, so callers need
// one check for both. The pointer leads into the manager's own list and is for immediate use, not
// for keeping across changes to that list.
Quest* FindActiveQuest(int32_t id)
{
  if (gQuests == nullptr)
    return nullptr;
  for (Quest& quest : gQuests->GetPlayerQuests())
    if (quest.mID == id)
      return &quest;
  return nullptr;
}

// The console's text for a quest state, before the quest's name; null for none.
const char* QuestStateText(int32_t state)
{
  switch (state)
  {
  case 1:
    return "New Quest Available: ";
  case 2:
    return "New Quest: ";
  case 3:
    return "Quest Complete: ";
  case 4:
    return "Quest Failed: ";
  // Other states are still stored by ReceiveQuestStage; they only print no line.
  default:
    return nullptr;
  }
}
} // namespace

// The first byte selects the case, and the rest of the message is read there or by the hook. The
// NPC, generator, trade-open and battery cases read every field into locals and test the message
// before they touch mWindows, so a truncated message leaves the earlier state whole. The result is
// 0 even for bad or unknown messages.
int Connection::ReceiveInteractMenu(PacketData& message)
{
  uint8_t sub = message.GetByte();
  if (message.IsBad())
    return 0;
  GameWindowState& windows = mWindows;
  switch (sub)
  {
  // The hook takes over the message with the sub byte already consumed and must read on from
  // there.
  case UserMessages::eNPCWindow:
    Call(mHooks.mNPCMenu, message);
    break;
  case InteractMessages::ePlayerMenu:
  {
    int32_t userId = message.GetInt();
    // With no entity manager the hook still runs and receives null, so an installed hook has to
    // accept a null player.
    if (!message.IsBad())
      Call(mHooks.mPlayerMenu, gEntities != nullptr ? gEntities->FindEntity(userId) : nullptr);
    break;
  }
  case InteractMessages::eRequest:
  {
    RequestPacket request;
    // Only kinds 0 and 1 reach the hook; a higher kind is dropped like a message that fails to
    // decode.
    if (Decode(message, request) == 0 && request.mKind <= 1)
      Call(mHooks.mRequest, request.mKind, request.mUserId);
    break;
  }
  case InteractMessages::eObjectWindow:
  {
    int32_t index = message.GetInt();
    if (!message.IsBad())
      Call(mHooks.mObjectMenu, index);
    break;
  }
  case UserMessages::eFurnaceState:
    Call(mHooks.mSmelterState, message);
    break;
  case UserMessages::eNPCState:
  {
    int32_t flags = message.GetInt();
    if (message.IsBad())
      break;
    // A set bit switches its option off: flags 1 gives first false and second true, flags 0 gives
    // both true.
    windows.mNPCFirstOption = (flags & 1) == 0;
    windows.mNPCSecondOption = (flags & 2) == 0;
    break;
  }
  case UserMessages::eGeneratorState:
  {
    InventoryObject fuel;
    // The fuel goes into a local first, because the two numbers after it may still turn out to be
    // missing.
    if (fuel.LoadInventoryObject(message) < 0)
      break;
    int32_t state = message.GetInt();
    float power = message.GetFloat();
    if (message.IsBad())
      break;
    windows.mGeneratorFuel = fuel;
    windows.mGeneratorState = state;
    windows.mGeneratorPower = power;
    break;
  }
  case UserMessages::eContainerContents:
  {
    int32_t container = message.GetInt();
    // The id precedes the contents in the message, so it has to be read before the load. If the
    // load fails, the stored id stays as it was and no hook runs.
    if (message.IsBad() || windows.mContainer.Load(message) < 0)
      break;
    windows.mContainerId = container;
    Call(mHooks.mContainerChanged);
    break;
  }
  case InteractMessages::eTradeOpen:
  {
    std::string name = message.GetString();
    if (message.IsBad())
      break;
    windows.mTradePartner = name;
    Call(mHooks.mTradeOpened);
    break;
  }
  case InteractMessages::eTrade:
    Call(mHooks.mTradeState, message);
    break;
  case InteractMessages::eVendor:
    Call(mHooks.mVendor, message);
    break;
  case UserMessages::eBatteryState:
  {
    float charge = message.GetFloat();
    float power = message.GetFloat();
    if (message.IsBad())
      break;
    windows.mBatteryCharge = charge;
    windows.mBatteryPower = power;
    break;
  }
  case InteractMessages::eCloseMenu:
    // No hook goes with this message; readers learn of the closing from the flag alone.
    windows.mInteractOpen = false;
    break;
  default:
    break;
  }
  return 0;
}

// The null check on gQuests here also covers ReceiveQuestObjective and ReceiveQuestStage, which
// use the manager without testing it themselves.
int Connection::ReceiveQuest(PacketData& message)
{
  uint8_t sub = message.GetByte();
  if (message.IsBad() || gQuests == nullptr)
    return 0;
  switch (sub)
  {
  case eQuestState:
  {
    Quest quest;
    // The callback passes the lines that StartQuestClient reports on to the console. Only a result
    // of 0 hands the quest to the manager; otherwise the local is discarded.
    if (quest.StartQuestClient(message, [](const std::string& line) { gConsole->AddItem(line); }) == 0)
      gQuests->AddPlayerQuest(std::move(quest));
    break;
  }
  case eQuestObjective:
    ReceiveQuestObjective(message);
    break;
  case eQuestStage:
    ReceiveQuestStage(message);
    break;
  case eQuestSound:
    ReceiveQuestSound(message);
    break;
  case eQuestList:
  {
    std::vector<QuestListEntry> names;
    // The new list replaces the old one whole, and only after it decoded, so a bad message keeps
    // the previous names.
    if (Decode(message, names) < 0)
      break;
    mWindows.mQuestNames = std::move(names);
    Call(mHooks.mQuestsChanged);
    break;
  }
  default:
    break;
  }
  return 0;
}

// The quest type holds the objective ids and texts, the active quest holds their states, and one
// index serves both lists. If the type lists ids 4, 7 and 9, a message for objective 7 with state
// 2 sets mObjectiveStates[1] to 2, prints the completed line and plays the sound. An unknown id
// changes nothing and calls no hook.
void Connection::ReceiveQuestObjective(PacketData& message)
{
  QuestObjectivePacket objective;
  if (Decode(message, objective) < 0)
    return;
  Quest* quest = FindActiveQuest(objective.mQuestId);
  const QuestData* type = quest != nullptr ? gQuests->GetQuest(uint32_t(quest->mQuestType)) : nullptr;
  if (type == nullptr)
    return;
  // Both sizes bound the loop, since the quest may carry fewer states than its type has
  // objectives.
  for (size_t i = 0; i < type->mObjectives.size() && i < quest->mObjectiveStates.size(); ++i)
  {
    if (type->mObjectives[i].mID != uint32_t(objective.mObjectiveId))
      continue;
    // Whatever state arrives is stored; only 1 and 2 also write to the console.
    quest->mObjectiveStates[i] = objective.mState;
    const std::string& text = type->mObjectives[i].mObjective;
    if (objective.mState == 1)
      gConsole->AddItem("New Objective: " + text);
    else if (objective.mState == 2)
    {
      gConsole->AddItem("Completed Objective: " + text);
      if (gSound != nullptr)
        if (SoundFile* sound = gSound->GetSound(kObjectiveCompleteSound))
          gSound->PlayOneShotSound2D(sound);
    }
    Call(mHooks.mQuestsChanged);
    return;
  }
}

void Connection::ReceiveQuestStage(PacketData& message)
{
  QuestStagePacket stage;
  if (Decode(message, stage) < 0)
    return;
  Quest* quest = FindActiveQuest(stage.mQuestId);
  if (quest == nullptr)
    return;
  // The state is set before the type is looked up, because the type only supplies the name for the
  // console line. State 3 of a quest named "Iron" prints "Quest Complete: Iron".
  quest->mState = stage.mState;
  const QuestData* type = gQuests->GetQuest(uint32_t(quest->mQuestType));
  if (const char* text = QuestStateText(stage.mState); text != nullptr && type != nullptr)
    gConsole->AddItem(text + type->mName);
  Call(mHooks.mQuestsChanged);
}

void Connection::ReceiveQuestSound(PacketData& message)
{
  QuestSoundPacket offer;
  if (Decode(message, offer) < 0 || FindActiveQuest(offer.mQuestId) == nullptr)
    return;
  // The sound's name follows the packet in the message, so it can only be read once the packet has
  // decoded.
  std::string name = message.GetString();
  SoundFile* sound = !message.IsBad() && gSound != nullptr ? gSound->GetSound(name) : nullptr;
  if (sound == nullptr)
    return;
  std::deque<QuestOffer>& offers = mWindows.mQuestOffers;
  // Room is made before the push: with 64 offers waiting, the front one goes and the new one
  // brings the count back to 64.
  if (offers.size() >= GameWindowState::kMaxQuestOffers)
  {
    // The clip dropped counts as heard, so that a quest waiting on it goes on.
    LOG_WARNING("Quest sound " + std::to_string(offers.front().mAudioId) + " dropped: too many waiting");
    // The id is read from the front entry, so this has to happen before pop_front.
    SendToServer(Encode(eClientCallback, eQuestSoundDone, IntPacket{offers.front().mAudioId}));
    offers.pop_front();
  }
  offers.push_back({sound, offer.mAudioId, sound->mSubtitle});
}
