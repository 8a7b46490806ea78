#pragma once
// The server's player character: the body, vitals, statistics, possessions and crafting job that
// belong to one user account. A player outlives the connection: the user manager keeps every
// player, a user is linked to its player while the account is in the game (User::mPlayer and
// Player::mUser) and unlinked when it leaves, and the users save section stores every player
// through WriteRecord and ReadRecord.
//
// Calc is one simulation step: timers, crafting progress, time played, vitals (health, food,
// endurance, breath and the timed effects of eaten items), the deaths by drowning, food
// poisoning, starvation and the void, and the position. Possessions live in five lists, each
// element with its own inventory id from the user manager's generator (ObjectArray::NewID);
// every change is mirrored to the owning client with the inventory messages.
//
// Engine thread only, under the engine lock.

#include "Server/Players/PlayerCallbackEntries.h"
#include "Server/Players/PlayerStatBlock.h"
#include "Server/Users/CallbackList.h"
#include "Server/Save/SaveTranslation.h"
#include "Shared/Content/ItemHolder.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/StackTake.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/World/ObjectRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptContext;
class asIScriptEngine;
class asIScriptFunction;
} // namespace AngelScript

class Object;
class ObjectRefHolder;
class PacketData;
class ServerQuest;
class Party;
class RecipeData;
class SavedItemIDs;
class User;
struct ChangeAmmoPacket;
struct DropItemPacket;
struct HotkeyPacket;
struct ItemActionPacket;
struct PlaceObjectPacket;
struct StartCraftingPacket;
struct UseItemPacket;
struct WeaponPacket;

// The timed effects of one eaten usable item: one remaining time per entry of the item's
// effect list.
struct ActiveEffect
{
  uint32_t mItem = 0; // usable item index
  std::vector<float> mRemaining;
};

// One hotkey slot of the client's bar.
struct HotkeySlot
{
  bool mSet = false;
  int32_t mWeapon = -1; // weapon type id
};

class Player : public ItemHolder, public ObjectRefHolder
{
public:
  // Death causes set by the player's own update, and the respawn's.
  enum DeathCause : uint32_t
  {
    eStarved = 3,
    eVoid = 4,
    eFoodPoisoning = 5,
    eDrowned = 7,
    eRespawned = 8,
  };

  static constexpr float kMaxVital = 100.0f;
  static constexpr float kVitalsInterval = 0.2f;
  static constexpr float kCraftSendInterval = 0.5f;
  static constexpr float kBreathRegen = 30.0f;
  static constexpr float kBreathLoss = -10.0f / 3.0f;
  // Health lost per second while out of breath.
  static constexpr float kDrowningRate = 10.0f;
  static constexpr float kSpawnProtection = 60.0f;
  // The lowest count of an item stack that is kept.
  static constexpr float kSmallestStack = StackTake::kSmallestStack;

  // How far from the player a building may be set down: the placing tool's reach, plus slack for
  // the player's movement while the message travels.
  static constexpr float kPlacementReach = 50.0f;
  static constexpr float kReachSlack = 32.0f;

  // Puts a carried or dropped building into the world (the object manager's part of a drop) and
  // returns the new object. Null when it could not be placed (logged there); without one nothing
  // is dropped (logged). Either way the building stays with the player.
  using ObjectDropper = ObjectRefHolder* (*)(const WorldObject& object, Fpt3 position, float yaw);
  static void SetObjectDropper(ObjectDropper dropper);

  // Throws an item out into the world in a drop container starting at `start` with `velocity`
  // (the object manager's part of a drop) and returns the container. Null when none could be made;
  // the item then stays with the player. Without one nothing can be thrown.
  using ItemThrower = ObjectRefHolder* (*)(const UniversalObject& item, Fpt3 start, Fpt3 velocity);
  static void SetItemThrower(ItemThrower thrower);

  // A player with the record's initial values, for the account, with its faction standings.
  Player(int32_t accountId, int32_t avatar);
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // One simulation step (only for the in-game user's player, and with dt the step's seconds).
  void Calc(float dt);
  // Rows (cos yaw, sin yaw, 0), (-sin yaw, cos yaw, 0), (0, 0, 1), then the position.
  void UpdateModelView();
  // Adds the active effects to the three rates and ages them; sets poisoned when an effect that
  // still runs lowers health. Records without time left are dropped.
  void UpdateEffects(float dt, bool& poisoned);
  // The use of `amount` units of a usable item: its effect times grow by amount x duration.
  void AddEffect(uint32_t usableItem, float amount);
  void ChangeEndurance(float delta);
  // One standing per faction of the NPC manager, each that faction's default reaction to users.
  void ResetFactionStanding();
  // Dies with the cause: the carried building drops, the respawn countdown starts, the user is
  // told (life state, "Death" sound).
  void Die(uint32_t cause);
  // Back to life after a death (vitals full, effects gone, standings reset, spawn protection).
  // Placing the body and then telling the client that it lives are the caller's.
  void Revive();

  // The spawn point: a world object, which empties the reference when it dies. A reference of any
  // other kind sets no spawn point. Tells the user ("Spawn point set" or "unset").
  void SetSpawnPoint(const ObjectRef& spawnPoint);
  // The spawn point's object and its position while it lives.
  Object* GetSpawnObject() const;
  std::optional<Fpt3> GetSpawnPosition() const;
  void SendSpawnPoint();

  // Crafting: the inputs go back, the job ends, the user is told.
  void CancelCrafting();
  void SendCraftingProgress();

  // Statistics: each counter rises in the round and lifetime blocks together.
  template <class Field>
  void Count(Field PlayerStatBlock::*field, Field amount = 1)
  {
    mRoundStats.*field += amount;
    mLifetimeStats.*field += amount;
  }
  // End of a statistics round: the round becomes the last round and starts again at 0.
  void EndRound();
  // The statistics of every in-game user's player, and this player's own lifetime, to this
  // player's user (13/1). Nothing while any in-game user has no player (logged).
  void SendPlayerStats();

  // The 1/1 vitals as the user's sender takes them.
  UserMessages::Vitals GetVitals() const;
  Fpt3 GetPosition() const { return mModelView.mPos; }
  void SetPosition(Fpt3 position);
  // Whether a point a client names lies within the reach (plus slack) of the player.
  bool IsWithinReach(Fpt3 point, float reach) const;

  // Lookups and changes of the possessions (the item holder's part included).
  const InventoryObject* FindInventoryObject(ObjectID id) const override;
  const AmmoObject* FindAmmo(AmmoRef ammo) const override;
  const WeaponObject* FindWeaponOfType(uint32_t type) const override;
  const ArmorObject* FindArmorOfType(uint32_t type) const override;
  // The element with that inventory id in any list, or null.
  const UniversalObject* FindObjectById(uint32_t invID) const;
  WeaponObject* FindWeapon(uint32_t invID);
  ArmorObject* FindArmor(uint32_t invID);
  float GetInventoryQuantity(ObjectID id) const override;
  void ChangeInventory(ObjectID id, float delta) override;
  void ChangeAmmo(AmmoRef ammo, int32_t delta) override;
  void AddWeapon(uint32_t type, float condition);
  void AddArmor(uint32_t type, bool equipped);
  void AddWorldObject(uint32_t type, float scale, float health);
  void AddObject(const UniversalObject& object) override;
  void RemoveObject(uint32_t invID) override;
  void Notify(const std::string& text) override;
  // Puts a building item back into the world at the position, turned by yaw about z; with a
  // user, logs it and plays "Drop". The item itself stays: the caller removes it. False (logged)
  // when there is no world to drop into; the caller then keeps the item.
  bool DropObject(const WorldObject& object, Fpt3 position, float yaw);
  // The carried building to the ground at the last accepted position, then gone (kept while it
  // cannot be dropped). A loaded player's building is dropped once the whole save is read.
  void DropCarriedObject();
  // Gives every inventory id back to the generator and empties the lists (the player is gone).
  void ClearInventory();

  // Inventory messages to the owning user (nothing without one).
  void SendWeapon(const WeaponObject& weapon, bool update = false);
  void SendAmmo(const AmmoObject& ammo);
  void SendItem(const InventoryObject& item);
  void SendArmor(const ArmorObject& armor);
  void SendArmorCondition(const ArmorObject& armor);
  void SendWorldObject(const WorldObject& object);
  void SendObjectRemoved(uint32_t invID);
  // At game start, in this order: every weapon, armor piece, ammunition stack and item, the quest
  // state (SendQuestState), the spawn point and the selected weapon (world objects follow from the
  // game start itself).
  void SendInventory();
  void SendWorldObjects();
  // The weapon type of the selected weapon, -1 for none.
  int32_t GetEquippedWeaponType() const;
  void BroadcastEquippedWeapon();
  void SendEquippedWeaponTo(User& user);

  // Experience: Req(n) takes a player from level n - 1 to n.
  static float LevelRequirement(uint32_t level);
  float GetExpForNextLevel() const { return LevelRequirement(mLevel + 1); }
  void ChangeExperience(float amount, bool notify);
  // The player killed a creature of that NPC type (its name and experience given): the text to
  // everyone, the experience, the statistics, then the kill callbacks with the victim.
  void KillAction(const std::string& npcName, float experience, bool melee, const ObjectRef& victim = ObjectRef());

  // Quests: a new quest of the type named (editor name, any letter case), started; null with a
  // log line when no type has that name. A player may hold several quests of one type.
  ServerQuest* StartQuest(const std::string& editorName);
  // A new quest of the type index, appended and started.
  ServerQuest* NewQuestState(uint32_t type);
  // The quest with that id, or null.
  ServerQuest* GetQuest(uint32_t id) const;
  // Quest sounds: 16/3 to the user; the verify id the next sound gets (pending plus heard sounds).
  void SendQuestSound(int32_t questId, int32_t verifyId, const std::string& name);
  int32_t NextVerifyId() const;
  // The client played the sound with that verify id: it is heard, and its callback runs. False
  // (logged) when no pending sound has that id; LogPendingSounds then lists them.
  bool VerifyAudio(int32_t verifyId);
  void LogPendingSounds() const;

  // Script callbacks. Each add takes over the reference to the function it is given (a null
  // function adds nothing); each remove takes out the first entry equal in every field and
  // releases the reference passed in. Action and client-event changes tell the client what to
  // report (15/0 to 15/3) while a user is connected; removals tell it whether or not an entry
  // matched.
  void AddActionCallback(const std::string& action, AngelScript::asIScriptFunction* function, ServerQuest* quest,
                         uint32_t value);
  void RemoveActionCallback(const std::string& action, AngelScript::asIScriptFunction* function, ServerQuest* quest,
                            uint32_t value);
  void AddClientCallback(int32_t source, AngelScript::asIScriptFunction* function, ServerQuest* quest, uint32_t value);
  void RemoveClientCallback(int32_t source, AngelScript::asIScriptFunction* function, ServerQuest* quest,
                            uint32_t value);
  // Item (sources 0, 1, 2, 5, 6), kill (3) and crafting (4) callbacks share one list.
  void AddItemCallback(int32_t source, AngelScript::asIScriptFunction* function, ServerQuest* quest, uint32_t value);
  void RemoveItemCallback(int32_t source, AngelScript::asIScriptFunction* function, ServerQuest* quest,
                          uint32_t value);
  void AddPeriodicCallback(AngelScript::asIScriptFunction* function, ServerQuest* quest, float period);
  void RemovePeriodicCallback(AngelScript::asIScriptFunction* function, ServerQuest* quest);
  // What the callbacks hear about: the client reported an action (by its lower-cased name) or
  // an event; the player received, ate or dropped items from `from` (one stack of `amount`);
  // a crafting job or a smelter batch completed; the player killed the victim.
  void FireActionCallbacks(const std::string& action);
  void FireClientCallbacks(int32_t source);
  void FireItemCallbacks(CallbackSource source, const ObjectRef& from, ObjectID item, float amount);
  void FireCraftingCallbacks(uint32_t recipe, float amount);
  void FireKillCallbacks(const ObjectRef& victim);
  // The quest's callbacks go (the client is told of its action and event watches), and its
  // pending sounds keep playing without their callbacks.
  void RemoveQuestCallbacks(const ServerQuest& quest);
  // At game start: every quest (16/0), the action and event watches (15/0, 15/2), the heard
  // sounds (16/4) and the pending sounds again (16/3).
  void SendQuestState();

  // Script view of the player ("Player"), its callback types and the item list callbacks see.
  // The callback sources and "InventoryObjectRefArray" come before the function types.
  static int RegisterCallbackSource(AngelScript::asIScriptEngine* engine);
  static int RegisterCallbackFuncdefs(AngelScript::asIScriptEngine* engine);
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);
  static int RegisterInventoryObjectRefArray(AngelScript::asIScriptEngine* engine);
  // The name of the user, else of the known account with the player's id, else "Unknown".
  std::string GetOfflineUsername() const;

  // Handlers of the client messages about the player's possessions, called by the dispatcher
  // with the decoded message of its in-game user. What the client names is checked against what
  // the player holds and the content lists; a request that fails a check changes nothing.
  // Inventory (9): eat, place a building, put armor on or off, throw an item out.
  void HandleUseItem(const UseItemPacket& message);
  void HandlePlaceObject(const PlaceObjectPacket& message);
  void HandleItemAction(const ItemActionPacket& message);
  void HandleDropItem(const DropItemPacket& message);
  // Reload (4): unload a weapon, load it with ammunition, select it.
  void HandleUnload(const WeaponPacket& message);
  void HandleChangeAmmo(const ChangeAmmoPacket& message);
  // Up to `rounds` of the weapon's loaded rounds back onto their stack.
  void UnloadRounds(WeaponObject& weapon, uint32_t rounds);
  void HandleWeaponSwap(const WeaponPacket& message);
  // Crafting (6): start a job (alive and idle only) and cancel it (the inputs return with notices).
  void HandleStartCrafting(const StartCraftingPacket& message);
  void HandleCancelCrafting();
  // Player info (12/2): one hotkey slot; the list grows to hold it.
  void HandleHotkey(const HotkeyPacket& message);

  // Starts a crafting job of `amount` runs of the recipe when the player holds its inputs.
  void Craft(int32_t recipe, float amount);
  bool HasCraftingInputs(const RecipeData& recipe, float amount) const;

  // How the content ids of a saved player map to the running content (the save's object-id
  // table). Without a table the stored ids stand.
  using RecordTranslation = SaveTranslation;
  // The player record of the users save section, with the party's id (0 for none) and the
  // offers the player has out (its trade offer, its vendor sell offer; at most two).
  void WriteRecord(PacketData& record, int32_t partyId, const std::vector<const ObjectArray*>& exchanges = {}) const;
  // Reads a record written by WriteRecord into a new player, with its party id. Items, effects
  // and the crafting job whose content is gone are dropped (a job's inputs come back to the
  // inventory); loaded inventory ids are reserved in the generator, a taken one replaced. Null
  // with a log line for a damaged record (ends early, impossible counts or lengths); the buffer
  // is then bad and nothing of the record is kept.
  static std::unique_ptr<Player> ReadRecord(PacketData& record, const RecordTranslation& translation,
                                            int32_t& partyId);

  PlayerStatBlock mRoundStats;
  PlayerStatBlock mLastRoundStats;
  PlayerStatBlock mLifetimeStats;
  bool mAlive = true;
  uint32_t mDeathCause = 0;
  User* mUser = nullptr;
  int32_t mAccountId = 0;
  int32_t mAvatar = 0;
  Matrix mModelView;
  Fpt3 mSpeed;
  float mYaw = 0.0f;
  float mPitch = 0.0f;
  Matrix mLastModelView;
  Fpt3 mLastSpeed;
  float mExperience = 0.0f;
  uint32_t mLevel = 0;
  float mHealth = kMaxVital;
  float mFood = kMaxVital;
  float mEndurance = kMaxVital;
  float mHealthRate = 0.0f;
  float mFoodRate = 0.0f;
  float mEnduranceRate = 0.0f;
  float mBreath = kMaxVital;
  float mBreathRate = 0.0f;
  float mExertion = 0.0f;
  float mRespawnTimer = 0.0f;
  float mSpawnProtection = 0.0f;
  bool mFlashlight = false;
  bool mMovementFlag = false;
  bool mBeacon = false;
  int32_t mCraftRecipe = -1;
  float mCraftAmount = 0.0f;
  float mCraftProgress = 0.0f;
  float mCraftSendTimer = 0.0f;
  ObjectArray mCraftInputs;
  std::vector<WeaponObject> mWeapons;
  std::vector<ArmorObject> mArmorPieces;
  std::vector<AmmoObject> mAmmoStacks;
  std::vector<InventoryObject> mItems;
  std::vector<WorldObject> mWorldObjects;
  std::unique_ptr<WorldObject> mCarried;
  // The party the player belongs to (Party::AddMember and RemoveMember set it); null for none.
  Party* mParty = nullptr;
  ObjectRef mSpawnPoint;
  uint32_t mSelectedWeapon = 0;
  std::vector<HotkeySlot> mHotkeys;
  std::vector<ActiveEffect> mEffects;
  std::vector<float> mFactionStanding;
  // Seconds since the last vitals message.
  float mVitalsTimer = 0.0f;

  // Every 10 s the periodic callbacks run.
  static constexpr float kPeriodicInterval = 10.0f;
  std::vector<std::unique_ptr<ServerQuest>> mQuests;
  IDGenerator mQuestIDs;
  CallbackList<ActionCallback> mActionCallbacks;
  CallbackList<SourceCallback> mClientCallbacks;
  CallbackList<SourceCallback> mItemCallbacks;
  CallbackList<PeriodicCallback> mPeriodicCallbacks;
  CallbackList<PendingSound> mPendingSounds;
  std::vector<HeardSound> mHeardSounds;
  float mPeriodicTimer = 0.0f;

private:
  void CalcCrafting(float dt);
  void CalcVitals(float dt, bool& poisoned);
  void CalcBreath(float dt);
  void CheckEnvironmentalDeath(bool poisoned);
  void CheckVoid();
  void Integrate(float dt);
  // The death of the player's own update: the cause, the texts to everyone and the log.
  void DieOfEnvironment(uint32_t cause, const std::string& told, const std::string& logged);
  void Send(const PacketData& message);
  std::string UserName() const;
  int ReadItems(PacketData& record, const RecordTranslation& translation);
  int ReadEffects(PacketData& record, const RecordTranslation& translation);
  int ReadCrafting(PacketData& record, const RecordTranslation& translation);
  int ReadExchangesAndCarried(PacketData& record, const RecordTranslation& translation);
  void WriteQuestsAndCallbacks(PacketData& record) const;
  void WriteQuestSounds(PacketData& record) const;
  int ReadQuestsAndCallbacks(PacketData& record);
  int ReadQuestSounds(PacketData& record);
  void CalcPeriodicCallbacks(float dt);
  void FireSourceCallbacks(int32_t source, const std::function<void(AngelScript::asIScriptContext*, const SourceCallback&)>& arguments);

};
