#pragma once
// The server's record of one connected client: its connection, how far it has come (state and
// login), its byte budget for bulk sends, its timers, and one sender per message that concerns
// this user alone. The user manager creates a user for every incoming connection, keeps it in one
// of its three lists and destroys it when the connection ends (Disconnect) or is closed (Kick).
//
// States: 0 connected (not logged in, or logged in and receiving shared files), 1 game start
// sent, 2 client loaded, 3 choosing an avatar, 4 in game.
//
// Login: a connection may send only the login message until the login is accepted (at once for
// the local single-player client, after the announce service's verdict otherwise); then the
// client fetches the shared files it lacks, gets the world description (state 1), reports it
// loaded (2), answers the clock (3 when the account needs a player first) and enters the game (4).
//
// Engine thread only, inside the frame under the engine lock. Disconnect and Kick destroy the
// user, and so do the refusals of the login: nothing may touch it afterwards.

#include "Server/Movement/MoveAllowance.h"
#include "Server/Users/MessageAllowance.h"
#include "Server/Users/SpawnPointWatcher.h"
#include "Shared/Model/Deformer.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/MaterialCount.h"
#include "Shared/World/ObjectRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

class FileTransferManager;
class FurnaceObject;
class GeneratorObject;
class NPC;
class Object;
class Party;
class ServerQuest;
class Trade;
class VendorInstance;
struct InteractTargetPacket;
struct DamageData;
class MapStream;
class ObjectVisibility;
struct InitPacket;
class NetConnection;
class PacketData;
class Player;
class UserManager;
class WeaponData;
class WeaponObject;
struct CubeMaterialVolume;
struct CubesPacket;
struct WeaponTrait;
class MeleeAttack;
struct MeleeAttackPacket;
namespace CombatMessages
{
struct Swing;
}

// One accepted movement, kept for a second for lag compensation.
struct MovementRecord
{
  Fpt3 mPosition;
  Fpt3 mVelocity;
  float mYaw = 0.0f;
  float mPitch = 0.0f;
  int32_t mClock = 0; // game clock, milliseconds, low 32 bits
};

// The vendor a user's barter window shows, and what the player offers it and takes from it. The
// offers belong to the window until it closes or the deal is confirmed.
struct VendorWindow
{
  VendorInstance* mVendor = nullptr; // holds a reference while set
  ObjectArray mSellOffer;
  ObjectArray mBuyOffer;
};

class User
{
public:
  enum State : int32_t
  {
    eConnected = 0,
    eGameStartSent = 1,
    eLoaded = 2,
    eChoosingAvatar = 3,
    eInGame = 4,
  };

  // Why a player died, as its user hears it (the player's own update sets the others).
  enum DeathCause : uint32_t
  {
    eFall = 0,           // a fall or collision, no source
    eKilledByNPC = 1,
    eKilledByPlayer = 2,
    eOtherDeath = 6,     // any other source, or a killer that is gone
  };


  static constexpr float kClockInterval = 0.25f;
  // The budget holds at most this many seconds of the refill rate.
  static constexpr float kBudgetSeconds = 0.2f;
  static constexpr float kResetViewRange = 50.0f;
  // A reported place this close (units) to where the server put the player is that place: the
  // client hands it back through its physics body's float sums.
  static constexpr float kSamePlace = 0.01f;
  // Refused messages a connection may send before it is closed.
  static constexpr int kRefusedMessageLimit = 32;
  // Messages without a handler on this server that are logged; the rest only count.
  static constexpr int kUnhandledMessagesLogged = 4;
  // Chat lines a player may send in a row, and how many it may send a second after that; a line
  // beyond is refused with a console text to the player and counts as a refused message.
  static constexpr float kChatBurst = 16.0f;
  static constexpr float kChatLinesPerSecond = 2.0f;
  static constexpr const char* kChatTooFast = "You are chatting too fast; wait a moment before the next line";
  // Messages that move items or money (crafting, the windows of containers, fuel, trades and
  // vendors, targets and requests, drops) a player may send in a row, and a second after that;
  // one beyond is refused and counts as a refused message.
  static constexpr float kEconomyBurst = 60.0f;
  static constexpr float kEconomyPerSecond = 30.0f;

  // A user for a new connection; the manager then sets the connection and its callbacks.
  // mapBandwidth: the "User Map Bandwidth" setting, bytes per second.
  User(UserManager& manager, float mapBandwidth);
  ~User();
  User(const User&) = delete;
  User& operator=(const User&) = delete;

  // The connection's receive callback: every message the client sends, id at byte 0. Counts it
  // in the traffic statistics; before login hands the login message to ReceivePacketInit; after
  // login finds the handler of (id, sub-type) in the dispatch table (UserHandlers), checks the
  // state and the fields, and calls it. Everything else is refused (Refuse). Always 0. The user
  // may be gone when it returns.
  int Receive(PacketData& message);

  // The login message, reader just past the id: identifier, version, name, account; accepts the
  // local single-player client, asks the announce service about a multiplayer account, or
  // refuses with the reason's code and kicks.
  void ReceivePacketInit(PacketData& message);
  // Refuses with code 0 and the server's version, then kicks: the user is gone.
  void SendVersionReject();
  // The verdict on the login: accepted (the user starts loading and gets the shared-file list)
  // unless the account is in game from another program or the server is full; otherwise the
  // refusal code is sent and the user kicked.
  void LoginResult(bool verified);
  // The announce service's verdict on this user's login token (asked by
  // UserManager::VerifyLogin): the login result. A valid login takes the account's name as
  // registered when it is the name the player typed in another case.
  void LoginVerified(bool valid, const std::string& accountName);
  // The per-step update of a logged-in user that is not in game: the clock in state 2; in state
  // 0 the shared files it asked for within the byte budget, then the world description once the
  // list has come and every file has gone.
  void CalcLoading(float dt);
  // Records the account among the known ones and sends the world description.
  void EnterGame();
  // Game start, world map, cube tree, game rules and the end of game start, in that order.
  void SendGameStartPacket();
  // The account's player exists (newPlayer: made by the avatar choice just now): links it,
  // sends the game state, tells the others and moves the user into the game (state 4).
  void GameStarted(bool newPlayer);
  // Everything a user entering the game learns: the power wires, its place, hotkeys, experience,
  // time of day, the other players, its possessions and vitals.
  void SendGameState(bool newPlayer);
  // Places the player on a free spot of solid ground (SpawnSearch), facing a random way, and
  // sends the position with the view range reset.
  void FindSpawnPosition();
  // The connection's disconnect callback: the connection is gone. Cancels an open trade, closes
  // the vendor window and forgets the user's invitations; tells the others when the user had
  // logged in, puts its player back at its last accepted place (one unit higher unless it has
  // not moved from where the server put it; at rest)
  // and logs its play time, takes the user out of its list and destroys it.
  void Disconnect(int reason);
  // Closes the connection with a notification, then Disconnect.
  void Kick();

  // The per-step update of an in-game user: clock messages, byte budget, timers, shared-file
  // transfers within the budget, then the player's step.
  void Calc(float dt);
  // Links the account's player to this user while it is in the game (both ways), and unlinks it
  // when the user leaves (the building it carries falls to the ground). The user manager keeps
  // the player.
  void AttachPlayer(Player& player);
  void DetachPlayer();
  Player* GetPlayer() const { return mPlayer; }
  // Whether the avatar deformer has a model, so that shots and blasts can hit the player.
  bool HasAvatarModel() const { return mAvatar.mModel != nullptr; }
  // True when the user's lower-cased name is one of the "Server Admins" names.
  bool IsAdmin() const;

  // Sends a message to this user; reliable ordered, high priority, channel 0 by default.
  void Send(PacketData message, int reliability = 3, int priority = 1, int channel = 0);

  // Senders: each builds its message (UserMessages) and sends it to this user, reliable ordered,
  // high priority, channel 0, unless said otherwise.
  // Unreliable sequenced, immediate priority, channel 2.
  void SendGameClock();
  void SendTimeOfDay(float timeOfDay);
  void SendVitals(const UserMessages::Vitals& vitals);
  // Counts one more unacknowledged correction; with resetViewRange the view range becomes 50 and
  // is sent first; then the correction, then the player's state to the others (its movement flag
  // from its last movement message, and whether it is alive).
  void SendPosition(const UserMessages::Motion& motion, bool resetViewRange, bool moving, bool alive);
  // The player's state to the other in-game users, unreliable sequenced.
  void BroadcastPosition(const UserMessages::Motion& motion, bool moving, bool alive, bool ownMovement);
  void SendExperience(float experience, uint32_t level);
  void SendHotkeys(const std::vector<UserMessages::HotkeySlot>& slots);
  // The player's hotkey slots (nothing without a player).
  void SendPlayerHotkeys();
  // Console text on the system channel.
  void SendMessage(const std::string& text);
  // The sound flat to this user, and in 3D at the player's position to the others.
  void PlaySound(const std::string& name, Fpt3 position, Fpt3 velocity);
  // The sound in 3D at a position to the other in-game users, never back to this one.
  void PlaySoundAt(const std::string& name, Fpt3 position, Fpt3 velocity);
  void SendFloatingText(const std::string& text, Fpt3 position, Fpt3 velocity);
  void SendNPCWindow(int32_t npcType, int32_t harvestFlags);
  void SendFurnaceState(const UserMessages::ItemRecord& fuel, int32_t recipe, float amount, float progress,
                        uint32_t state);
  void SendNPCState(int32_t harvestFlags);
  void SendGeneratorState(const UserMessages::ItemRecord& fuel, uint32_t state, float power);
  void SendContainerContents(int32_t typeIndex, const std::vector<UserMessages::ItemRecord>& contents);
  void SendBatteryState(float charge, float power);
  void SendPlayerStats(const std::vector<UserMessages::PlayerStatsEntry>& users,
                       const UserMessages::StatsBlock& ownLifetime);

  // Damage, death and respawn (UserDamage.cpp). DamagePlayer: all harm to the player (nothing
  // while dead): a random body slot's worn armor absorbs and wears, the game rules scale it by
  // its source (an NPC, a player or neither); a blow that leaves 0.99 health or less kills, with
  // the statistics and the text to everyone that the source calls for. melee: melee blows,
  // collisions and NPC attacks (false for projectiles and the admin's slay).
  void DamagePlayer(const DamageData& damage, const ObjectRef& source, bool melee);
  // The blunt factor of the armor worn on a body slot (1 without armor).
  float GetArmorResistance(uint32_t slot) const;
  // The player dies with the cause: its life state and the "Death" sound; an open trade is
  // cancelled and the target cleared; then the hooks.
  void Die(uint32_t cause);
  // The user manager's first-spawn functions with this user, in order, then a new quest of every
  // quest type marked for the game start. Once, when a new player enters the game.
  void RunFirstSpawnScripts();
  // The user manager's death functions with this user (the list may change while it runs).
  void RunDeathScripts();

  // Script methods ("User"): items by content name for the player (a name that matches nothing
  // adds nothing; unknown ammunition, usable items, products and materials write the script's
  // stack trace), one hotkey slot by weapon name (the slots grow to hold it; -1 for no such
  // weapon), and the console message.
  void AddWeapon(const std::string& name, float condition, uint32_t count);
  void AddArmor(const std::string& name, uint32_t count, bool worn);
  void AddAmmo(const std::string& type, const std::string& subType, uint32_t count);
  void AddUsableItem(const std::string& name, float amount);
  void AddProduct(const std::string& name, float amount);
  void AddMaterial(const std::string& name, float amount);
  void SetHotkey(uint32_t slot, const std::string& weaponName);
  // "User", "UserManager" and gUsers for scripts, with the players' members. After the player
  // types and the function types they name.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);
  // Back to life at the spawn point or a safe spot, once dead and the respawn delay has run out;
  // refused (logged) otherwise.
  void Respawn();
  // 1/3 with the player's respawn timer and death cause.
  void SendLifeState(bool alive);

  // Interaction (UserInteract.cpp, UserObjectWindows.cpp, UserHarvest.cpp, UserTrade.cpp): one
  // target at a time (an NPC, a player or a world object) chosen within reach, the requests
  // between players, the windows of smelters, generators and containers, harvesting, pickups,
  // trades and vendors. Whatever a client names (targets, players, items, amounts) is checked
  // before anything changes.
  // The reach of interaction from the player, before the target's radius and the slack.
  static constexpr float kInteractionReach = 20.0f;
  static constexpr float kInteractionRefresh = 0.2f;
  // 8/0 to 8/8 and 8/255, less the respawn.
  void InteractTarget(PacketData& message);
  void InteractRequest(PacketData& message);
  void ReceiveGrappleDetach(PacketData& message);
  void InteractSmelterMenu(PacketData& message);
  void InteractGeneratorMenu(PacketData& message);
  void InteractContainerMenu(PacketData& message);
  void InteractTradeMenu(PacketData& message);
  void InteractVendorMenu(PacketData& message);
  void ReceiveStopInteracting(PacketData& message);
  // The object branch of a target choice; true when a window was opened.
  bool InteractObject(const InteractTargetPacket& packet);
  // 12/3 with the object's type, the object becomes the target, its state follows at once.
  void OpenObjectWindow(Object& object);
  // The open trade's state, then the target's window state (dead NPC, smelter, container,
  // generator, battery). Every 0.2 s (CalcInteraction, from StreamMap) while a target or a trade
  // is open.
  void RefreshInteraction();
  void CalcInteraction(float dt);
  // Butchering (mode 0) or skinning (mode 1) a dead NPC, harvesting an object with the tool in
  // hand, picking an object up into the inventory or the hands. Texts tell of every refusal.
  void HarvestNPC(NPC& npc, int32_t mode);
  void HarvestObject(Object& object);
  void PickupObject(Object& object);
  // An open trade ends, its offers going back (death, disconnection, 8/255).
  void CancelTrade();

  // Parties: this user's party id to itself (1/0) and its player's to the others (3/1); the
  // party's name to everyone in game or to this user only (3/4).
  void SendPartyJoined();
  void SendPartyLeft();
  void SendPartyInfo(const Party& party, bool toEverybody);
  // 12/9/0: the open trade from this user's side.
  void SendTradeState();
  // Vendors: the window shows the vendor (taking over the reference passed in); closing it gives
  // the sell offer back to the player and the buy offer back to the vendor.
  void OpenVendor(VendorInstance* vendor);
  void CloseVendor();
  // The item values, then the window's three lists while a vendor is open.
  void SendVendorInventory();
  void SendItemValues();
  // The offers this user's player has out (own trade offer, vendor sell offer), for the save.
  std::vector<const ObjectArray*> OpenExchanges() const;

  // The user's address for log lines ("127.0.0.1|4000"), or the name once known.
  std::string Describe() const;
  // True when the connection asked to be closed (refused too many messages); the manager kicks
  // it after the network poll, outside the connection's own callback.
  bool IsKickPending() const { return mKickPending; }

  // Handlers of the dispatch table (UserHandlers.cpp): the reader is just past the id and
  // sub-type bytes and the catalogue has checked every field (group handlers read their own).
  void ReceiveViewRange(PacketData& message);
  void ReceiveFileRequest(PacketData& message);
  void ReceiveMapFlow(PacketData& message);
  void ReceiveServerStatusRequest(PacketData& message);
  void ReceivePlayerStatsRequest(PacketData& message);
  void ReceiveCorrectionAck(PacketData& message);
  void ReceiveNoclip(PacketData& message);
  void ReceiveLoaded(PacketData& message);
  void ReceiveUnknownPlayerInfo(PacketData& message);
  void ReceiveFileTransfer(PacketData& message);
  void ReceivePacketAdminCommand(PacketData& message);
  void ReceiveClockEcho(PacketData& message);
  // 8/7: the player asks to respawn.
  void ReceiveRespawn(PacketData& message);
  // Client callbacks (15): an input action, a window event, a quest sound played to its end.
  void ReceiveActionFired(PacketData& message);
  void ReceiveEventFired(PacketData& message);
  void ReceiveQuestSoundDone(PacketData& message);
  // Interaction requests 11 and 13: an offered quest accepted, an active quest skipped (only
  // when its type allows skipping). Ids the player does not hold are dropped with a log line.
  void AcceptQuest(int32_t questId);
  void SkipQuest(int32_t questId);
  // Weapon fire (UserCombat.cpp), ignored while corrections are pending or without a living
  // player. 3/0: a shot takes its round, wears the weapon and launches its projectiles; 3/1: a
  // melee swing costs endurance, and a hit the client reports strikes when it lies within the
  // attack's reach. The others hear of both (6/0, 6/1).
  void ReceiveProjectileFire(PacketData& message);
  void ReceiveMeleeAttack(PacketData& message);
  // The player's messages (UserPlayerHandlers.cpp): reload, crafting, inventory, hotkeys.
  void ReceiveUnload(PacketData& message);
  void ReceiveChangeAmmo(PacketData& message);
  void ReceiveWeaponSwap(PacketData& message);
  void ReceiveStartCrafting(PacketData& message);
  void ReceiveCancelCrafting(PacketData& message);
  void ReceiveUseItem(PacketData& message);
  void ReceivePlaceObject(PacketData& message);
  void ReceiveItemAction(PacketData& message);
  void ReceiveDropItem(PacketData& message);
  void ReceiveHotkey(PacketData& message);
  void ReceiveCreatePlayer(PacketData& message);
  void ReceiveFlashlight(PacketData& message);
  void ReceiveBeacon(PacketData& message);
  void ReceiveEditMode(PacketData& message);
  void ReceiveJump(PacketData& message);
  // Movement, chat and the chunk-cache answer (UserMovement.cpp, UserStreaming.cpp).
  void ReceivePacketPosition(PacketData& message);
  void ReceivePacketConsole(PacketData& message);
  void ReceiveChunkCacheHits(PacketData& message);
  // 17/0: the object's update record (11/1), paid from the byte budget; unknown ids are ignored.
  void ReceiveObjectInfo(PacketData& message);
  // 5/0 to 5/5, the world edits of the player (UserMining.cpp, UserCubes.cpp): mining and
  // placing terrain, laying and cutting wires, adding and removing cubes. Ignored unless the user
  // has a living player. A request that fails a check changes nothing; most end in silence, the
  // rest with a console text to this user.
  void ReceivePacketMining(PacketData& message);
  // What a mining request removed (the list is sorted by value on return): the player's
  // statistics, this user's tally, the report as floating text at the position, experience, the
  // materials credited and the mining sound.
  void MineMaterials(MaterialCountList& list, Fpt3 position);
  // Takes the endurance that mining that many voxels costs with the tool's "Mining" trait (null:
  // by hand); false, and nothing taken, when the player has too little.
  bool ConsumeMiningEndurance(int32_t count, const WeaponTrait* tool);

  // Once per simulation step for an in-game user with a player, after the world's updates:
  // the map around the player within the byte budget (MapStream), the objects around it once a
  // round of sweeps starts, the view range once a round ends, and the subscribed status messages. Called through UserManager::StreamMaps,
  // which shares the step's streaming work among the users.
  void StreamMap(float dt);
  // The world objects around the player that this user has not been told about (ObjectVisibility).
  void UpdateObjectVisibility();
  // The terrain and speed test of the player's reported move (from the last accepted place to
  // the player's place now). A user in noclip may go anywhere, when noclip is allowed to it.
  bool IsMoveAllowed();
  // The player back to its last accepted place when no movement came for a second.
  void CalcPositionTimeout(float dt);
  // The player's place to its client as a correction (see SendPosition), built from the player.
  void SendPlayerPosition(bool resetViewRange);
  // The player put where it is now by the server (spawning, respawning, returning at game start):
  // that place is noted, and sent with the view range reset.
  void PlacePlayer();

  int32_t mState = eConnected;
  bool mLoggedIn = false;
  int32_t mAccountId = 0;
  uint32_t mLoginSerial = 0;
  float mViewRange = 100.0f;
  float mClockTimer = 0.0f;
  float mEditTime = 0.0f;
  int32_t mByteBudget = 0;
  float mMapBandwidth = 0.0f;
  uint32_t mDownloadBandwidth = 0;
  uint32_t mUploadBandwidth = 0;
  int32_t mQueuedMessages = 0;
  int32_t mPendingCorrections = 0;
  // Seconds since the connection arrived, counted until login.
  float mConnectedTime = 0.0f;
  int32_t mRefusedMessages = 0;
  int32_t mUnhandledMessages = 0;
  // Chat lines and economy messages the player may send now (refilled by the steps).
  MessageAllowance mChatAllowance{kChatBurst, kChatLinesPerSecond};
  MessageAllowance mEconomyAllowance{kEconomyBurst, kEconomyPerSecond};
  // The client's view and object ranges (7/0).
  float mMaxViewRange = 100.0f;
  float mObjectRange = 100.0f;
  // The client has said which shared files it lacks (7/1).
  bool mFileListReceived = false;
  bool mMapFlow = true;
  bool mStatusSubscribed = false;
  bool mStatsSubscribed = false;
  bool mNoclip = false;
  // Seconds since the last movement message, and the accepted moves of the last second.
  float mPositionTimeout = 0.0f;
  std::vector<MovementRecord> mPositionHistory;
  // The first avatar's model playing "Idle", what shots and blasts test against the player.
  // Without a loadable avatar model (logged once) the player is never hit.
  Deformer mAvatar;
  // Ground the player may still cover before a move counts as too fast.
  MoveAllowance mMoveAllowance;
  // One timer for the periodic status and statistics messages.
  float mStatsTimer = 0.0f;
  // The map streaming of this user: the mirror of the voxel tree, the chunk queue and the
  // records waiting for the cache answer.
  std::unique_ptr<MapStream> mMapStream;
  // The objects this user was told about; none on a server without objects.
  std::unique_ptr<ObjectVisibility> mObjectVisibility;
  // Resends the spawn point when its object moves or goes.
  SpawnPointWatcher mSpawnWatcher;
  // The next ping answer is the first; it goes reliable.
  bool mFirstPing = true;
  float mPing = 0.0f;
  // Voxels mined per voxel value since edit mode was switched on (the mining handler counts).
  MaterialCountList mMiningStats;
  std::string mName;
  NetConnection* mConnection = nullptr;
  // What the player interacts with, its window's refresh timer, its trade and vendor window.
  ObjectRef mInteractionTarget;
  float mInteractionTimer = 0.0f;
  std::shared_ptr<Trade> mTrade;
  VendorWindow mVendorWindow;
  // Shared files on their way to this client, sent on mConnection.
  std::unique_ptr<FileTransferManager> mFileTransfers;

private:
  // Gives the avatar deformer the first avatar's model, playing "Idle".
  void BindAvatarModel();
  void Dispatch(PacketData& message);
  // Counts a refused message against this connection (closed at kRefusedMessageLimit) and logs
  // `line` at `level`, or nothing for an empty line (the connection's log throttle may hold the
  // line back).
  void RefuseWith(int level, const std::string& line);
  // As RefuseWith, with a line naming the connection, the reason, id, size and state.
  void Refuse(const PacketData& message, const char* reason);
  // Refuses a message whose fields do not read or are out of range.
  void RefuseMalformed(const PacketData& message);
  // A message this server has no handler for yet: logged and counted among the refused
  // messages, but a client that sends it is not closed for it.
  void NotHandled(const PacketData& message);
  void LoginSinglePlayer();
  void LoginMultiplayer(const InitPacket& init, bool complete);
  // Sends the refusal with the reason's code, then kicks: the user is gone.
  void RejectAndKick(UserMessages::LoginRejectReason reason);
  void RefillBudget(float dt);
  void Killed(const ObjectRef& source, bool melee);
  // Text to every in-game user and the log.
  void Announce(const std::string& text);
  void MineVoxels(PacketData& message);
  void PlaceVoxels(PacketData& message);
  void ConnectWire(PacketData& message);
  void RemoveWireSegment(PacketData& message);
  void AddCubes(PacketData& message);
  void RemoveCubes(PacketData& message);
  // The selected weapon when it is a mining tool in working order, with its type and trait;
  // a broken one is told ("Pickaxe has broken") and the player mines by hand (null trait).
  WeaponObject* MiningTool(const WeaponData*& type, const WeaponTrait*& trait);
  // Whether the point of an edit nearest to the player lies within the edit tools' reach.
  bool IsRegionInReach(Fpt3 nearest) const;
  // The number of cubes a request names; -1 for negative counts, and for more than 4096 after
  // telling the user ("Attempted to " + verb + ...).
  int64_t CubeCount(const CubesPacket& packet, const char* verb);
  bool CollectCubeMaterials(const std::vector<Fpt3>& centres, float size, std::vector<CubeMaterialVolume>& list);
  void LeaveWorld(Player& player);
  // Whether the player's last accepted place is the one the server last put it at.
  bool StayedWherePlaced(const Player& player) const;
  bool MayAttack() const;
  // A melee hit on a voxel within reach and the map: told to the others; a soft one is cleared.
  void StrikeVoxel(const MeleeAttackPacket& packet, const MeleeAttack& attack, CombatMessages::Swing& swing);
  // A melee hit on a player, NPC or object within reach: told to the others, then the damage.
  void StrikeTarget(const MeleeAttackPacket& packet, const MeleeAttack& attack, const DamageData& damage,
                    CombatMessages::Swing& swing);
  // Interaction helpers (UserInteract.cpp).
  bool IsInReach(Fpt3 point, float radius) const;
  void InteractNPC(const InteractTargetPacket& packet);
  void InteractPlayer(const InteractTargetPacket& packet);
  // Requests between players: the target's user when the target is a player in game.
  User* TargetUser() const;
  void InviteToParty();
  void InviteToTrade();
  void AcceptInvitation(int32_t inviterId, uint8_t kind);
  void RefuseInvitation(int32_t inviterId, uint8_t kind);
  void CreateParty(const std::string& name);
  void RenameParty(const std::string& name);
  void LeaveParty();
  void SendBusy(int32_t inviterId);
  void RunNPCInteraction(NPC& npc);
  void RunObjectInteraction(Object& object);
  // The state of an object's window: smelter, container, generator or battery.
  void SendWindowState(Object& object);
  // The target when it is a world object within reach, or null.
  Object* TargetObjectInReach() const;
  // Window handlers (UserObjectWindows.cpp, UserTrade.cpp).
  void SetSmelterFuel(FurnaceObject& furnace, ObjectID fuel, float amount);
  void SetSmelterRecipe(FurnaceObject& furnace, int32_t recipe, float amount);
  void StartSmelter(FurnaceObject& furnace);
  void TakeSmelterOutput(FurnaceObject& furnace);
  void AddGeneratorFuel(GeneratorObject& generator, uint32_t invID, float amount);
  void TradeTransfer(Trade& trade, int side, uint8_t direction, uint32_t invID, float amount);
  // A vendor window transfer; false when the request ends there (a missing item is answered
  // with the lists, a cancelled move with nothing).
  bool VendorTransfer(uint8_t direction, uint32_t invID, float amount);
  // The deal: the difference in "Money" is paid, the bought items go to the player and the sold
  // ones to the vendor. False when refused (not enough money, no "Money" in the content).
  bool ConfirmVendorDeal();
  // The sell offer back to the player without notices, the buy offer back to the vendor; the
  // window stays with the vendor.
  void ReturnVendorOffers();
  // Harvest helpers (UserHarvest.cpp).
  void CarryObject(Object& object);

  UserManager& mManager;
  Player* mPlayer = nullptr;
  bool mKickPending = false;
  // Where the server last put the player (PlacePlayer); none before it did.
  std::optional<Fpt3> mPlacedAt;
  // The player's quest with that id when it is in the state; null otherwise (logged when the
  // player has no such quest).
  ServerQuest* AnsweredQuest(int32_t questId, int32_t expectedState);
  // The pending quest sounds are listed once a session, at the first confirmation that matches none.
  bool mPendingSoundsLogged = false;
};
