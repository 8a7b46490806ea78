#pragma once
// The server's registry of everyone who is or was connected: the listening network, the three
// lists of live users by login stage (connected, loading, in game), the accounts that entered
// the game, the admin names, and the id generators for login requests, parties and inventory
// items. It accepts connections, drives every user once per engine step, closes connections
// that do not log in in time or that keep sending what the server refuses, and broadcasts.
//
// A user is in exactly one list; the manager owns it and destroys it when it leaves.
//
// One global instance, gUsers, created by the engine's start-up. Engine thread only, under the
// engine lock; the console reads the in-game count under the same lock.

#include "Platform/Peer/PeerKeys.h"
#include "Server/Announce/AnnounceUsers.h"
#include "Server/Engine/FreeMemory.h"
#include "Server/Streaming/StreamFrameBudget.h"
#include "Server/Users/CallbackList.h"
#include "Server/Users/InvitationList.h"
#include "Server/Users/Party.h"
#include "Server/Users/User.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Network.h"
#include "Shared/Script/ScriptFunctionHandle.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Announce;
class Player;
class SettingsFile;
struct SaveTranslation;

class UserManager : public AnnounceUsers
{
public:
  // An account that entered the game on this server; kept for the world save.
  struct KnownAccount
  {
    std::string mName;
    int32_t mAccountId = 0;
  };

  // A script function run with a user ("int UserFunction(User @)").
  struct UserFunction
  {
    ScriptFunctionHandle mFunction;
    bool operator==(const UserFunction& other) const { return mFunction.Get() == other.mFunction.Get(); }
  };

  static constexpr float kSpoilageSeconds = 60.0f;
  static constexpr size_t kChatSendsPerStep = 4096;
  // Connections that have not logged in after this many seconds are closed, unless the setting
  // "Login Time Limit" gives another number.
  static constexpr float kDefaultLoginTimeLimit = 10.0f;
  // Connections from one address that have not logged in yet; a further one is closed at once.
  static constexpr unsigned kMaxConnectingPerAddress = 4;
  // The server's key pair, in the private data folder.
  static constexpr const char* kKeyFileName = "server.key";

  // Reads the user settings of "Server.cfg". privateFolder: where the key pair is kept (ends in
  // "/"; created readable by the owner only when missing).
  UserManager(const SettingsFile& settings, std::string privateFolder, bool singlePlayer);
  ~UserManager() override;
  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  // Starts listening. 0, or -1 with the reason logged; the server then runs without users.
  int Init();
  // The network's callback for a new incoming connection: a user that waits for its login, unless
  // its address already has kMaxConnectingPerAddress of them (then it is closed at once).
  void Incoming(NetConnection* connection);
  // Once per engine step: food spoilage, then polls the network (every message and connection
  // event is handled now), closes refused and idle connections, updates the loading and the
  // in-game users.
  void Calc(float step);
  // Once a minute of game time: the spoiling food of every player in game loses the smallest of
  // its count, its item's rate x its count and the item's cap, and whatever it spoils into gains
  // as much. Players who are not in game keep their food as it is.
  void UpdateSpoilage(float step);
  // Once per engine step, after the world, objects and scripts have changed what the users see:
  // every in-game user streams its map, the users taking turns at the step's streaming work.
  void StreamMaps(float step);
  // At shutdown: kicks every in-game user. Loading and connected users are left alone.
  void KickAll();
  // The end of a statistics round (each quarter of an hour of local time): every saved player,
  // online or not, moves its round statistics to its last round, and every in-game user hears
  // "Round over!".
  void RoundOver();

  User* FindUserById(int32_t accountId) const;
  // Without regard to ASCII case.
  User* FindUserByName(const std::string& name) const;
  // In-game users in state 4 other than except (may be null).
  void SendToOthers(const User* except, const PacketData& message, int reliability);
  // In-game users in state 4, reliable ordered.
  void SendToAll(const PacketData& message);
  // The system console message to every in-game user.
  void SendMessageToAll(const std::string& text);
  // A chat line for every in-game user (as SendToAll). The lines wait in order and each step
  // relays them to at most kChatSendsPerStep users in all (at least one line), so a burst of chat
  // from many players spreads over several steps instead of stalling one.
  void RelayChat(PacketData line);
  size_t GetQueuedChatCount() const { return mChatQueue.size(); }

  // List moves of the login: a connected user whose login was accepted starts loading; a loading
  // user enters the game (state 4).
  void LoginAccepted(User* user);
  void GameStarted(User* user);
  // Takes the user out of whichever list holds it and destroys it.
  void DestroyUser(User* user);

  // The saved players, one per account that entered the game; they stay while their users come
  // and go. AddPlayer keeps the player and returns it.
  Player& AddPlayer(std::unique_ptr<Player> player);
  Player* FindPlayerById(int32_t accountId) const;
  const std::vector<std::unique_ptr<Player>>& GetPlayers() const { return mPlayers; }

  // Parties: a new one with a fresh id, kept in the list; one that has no members left is
  // removed and its id freed, so the list never grows beyond the players in parties.
  Party& CreateParty(std::string name);
  void RemovePartyIfEmpty(Party& party);
  Party* FindParty(int32_t id) const;
  const std::vector<std::unique_ptr<Party>>& GetParties() const { return mParties; }

  // Section 2 of the world save: uint32 count and {int32 id, string name} of the known accounts,
  // the same of the parties, then uint32 count and the saved players' records (Player).
  void SaveUsers(PacketData& save) const;
  // Reads the section, marking the party ids as taken; players join their saved parties and
  // parties without members are dropped. What a player had on offer in a trade or at a vendor
  // when the save was written comes back to it. Players' carried buildings wait for
  // DropCarriedObjects. 0, or -1 with a log line when the section is damaged.
  int LoadUsers(PacketData& save, const SaveTranslation& translation);
  // Section 8: per saved player, in the same order, the int32 id of its spawn-point object (0 for
  // none or one that is gone).
  void SaveSpawnPoints(PacketData& save) const;
  // Reads the section after the objects: an id of a live object becomes the player's spawn point.
  // 0, or -1 with a log line when the section ends early.
  int LoadSpawnPoints(PacketData& save);
  // Once the whole save is read: every loaded player's carried building falls to the ground.
  void DropCarriedObjects();
  // Forgets the accounts, parties and players a save brought (a save refused after its users
  // were read must not leave them in the new world). Only while nobody is in game.
  void ClearSaved();

  // Script methods: each takes over the reference to the function it is given. The first-spawn
  // functions run for every new player, the death functions at every death of a player.
  void AddFirstSpawnScript(AngelScript::asIScriptFunction* function);
  void AddDeathScript(AngelScript::asIScriptFunction* function);
  void RemoveDeathScript(AngelScript::asIScriptFunction* function);
  CallbackList<UserFunction>& GetFirstSpawnScripts() { return mFirstSpawnScripts; }
  CallbackList<UserFunction>& GetDeathScripts() { return mDeathScripts; }

  // The in-game user at the index, or null when the index is not below the count.
  User* GetUserAt(uint32_t index) const;
  uint32_t GetUserCount() const { return static_cast<uint32_t>(mInGame.size()); }
  bool IsAdminName(const std::string& lowerCaseName) const;
  // "Max Users", read anew each time (the login checks it against the in-game count).
  int32_t ReadMaxUsers() const;
  // True when the connection comes from the program that started this single-player server
  // (its UDP socket belongs to that process).
  bool IsSinglePlayerClient(const NetConnection& connection) const;
  // The process of the single-player client; the server's parent unless set otherwise.
  void SetSinglePlayerClient(int processId) { mSinglePlayerClient = processId; }

  // The server's link to the announce service, owned by the engine's start-up; null in
  // single-player mode and before it exists.
  void SetAnnounce(Announce* client) { mAnnounce = client; }
  Announce* GetAnnounce() const { return mAnnounce; }
  // Asks the announce service whether the user's login token is good: gives the user a new
  // login serial and sends the request. The verdict arrives later through LoginVerdict, which
  // calls User::LoginVerified. 0 when the request went out; -1 when the server has no
  // connection to the service (nothing changed; the caller refuses the login).
  int VerifyLogin(User& user, const std::string& token);
  // AnnounceUsers: the in-game names in list order, and the verdict for the user that has not
  // logged in yet and waits with this account id and serial.
  std::vector<std::string> InGameUserNames() const override;
  bool LoginVerdict(int32_t accountId, int32_t serial, bool valid, const std::string& accountName) override;
  bool AwaitsVerdict(int32_t accountId, int32_t serial) const override;
  // Refuses every login that waits for a verdict, with a log line each.
  void VerdictsLost() override;

  Network& GetNetwork() { return mNetwork; }
  const PeerPublicKey& GetPublicKey() const { return mKeys.GetPublicKey(); }
  const std::vector<std::string>& GetAdminNames() const { return mAdminNames; }
  const std::vector<std::unique_ptr<User>>& GetInGameUsers() const { return mInGame; }
  const std::vector<std::unique_ptr<User>>& GetLoadingUsers() const { return mLoading; }
  const std::vector<std::unique_ptr<User>>& GetConnectedUsers() const { return mConnected; }
  // Anyone in game or loading; connections that have not logged in do not count.
  bool AnyoneLoggedIn() const { return !mInGame.empty() || !mLoading.empty(); }
  // The peer limits Init used: "Max Users" + 4 connections, + 3 incoming.
  unsigned GetMaxConnections() const { return mMaxUsers + 4; }
  unsigned GetMaxIncomingConnections() const { return mMaxUsers + 3; }
  int32_t GetCompressionLevel() const { return mCompressionLevel; }
  // The streaming work the in-game users share in the current step.
  StreamFrameBudget& GetStreamBudget() { return mStreamBudget; }

  IDGenerator mRequestIds;
  IDGenerator mPartyIds;
  // Inventory ids of every item a player or item array holds (ObjectArray::SetIDGenerator).
  IDGenerator mInventoryIds;
  std::vector<KnownAccount> mKnownAccounts;
  // Party and trade invitations waiting for their answer.
  InvitationList mInvitations;

  // Counted for the server host: connections closed for not logging in, for refused messages,
  // and messages refused in all.
  uint32_t mIdleConnectionsClosed = 0;
  uint32_t mRefusingConnectionsClosed = 0;
  uint32_t mMessagesRefused = 0;

private:
  int LoadOrCreateKeys();
  // The connection that has not logged in and waits with this account id and serial; null when none.
  User* FindAwaitingVerdict(int32_t accountId, int32_t serial) const;
  void CloseIdleAndRefusing(float step);
  void RelayQueuedChat();
  void UpdateQueuedMessages(User& user);
  void GiveMemoryBack();
  std::unique_ptr<User> TakeUser(User* user);

  const SettingsFile& mSettings;
  std::string mPrivateFolder;
  bool mSinglePlayer;
  int mSinglePlayerClient = 0;
  int32_t mCompressionLevel = 0;
  unsigned mMaxUsers = 0;
  float mMapBandwidth = 0.0f;
  float mLoginTimeLimit = kDefaultLoginTimeLimit;
  float mSpoilageTimer = 0.0f; // game seconds since the last spoilage pass
  std::vector<std::string> mAdminNames;
  CallbackList<UserFunction> mFirstSpawnScripts;
  CallbackList<UserFunction> mDeathScripts;
  Announce* mAnnounce = nullptr;
  StreamFrameBudget mStreamBudget;
  // What departed users held goes back to the system once the departures have stopped.
  FreeMemory mFreeMemory;
  PeerKeyPair mKeys;
  // Declared before the users, so the users go first and the network (their connections) last.
  Network mNetwork;
  std::vector<std::unique_ptr<User>> mInGame;
  std::vector<std::unique_ptr<User>> mLoading;
  std::vector<std::unique_ptr<User>> mConnected;
  std::vector<std::unique_ptr<Player>> mPlayers;
  std::deque<PacketData> mChatQueue;
  // SendToOthers' list of connections, kept so that a broadcast allocates none.
  std::vector<NetConnection*> mRecipients;
  // The players the last LoadUsers read, one per record (null for a record that was dropped),
  // for the spawn-point section that follows.
  std::vector<Player*> mLoadedRecords;
  // After the players, so no party outlives the members that point at it.
  std::vector<std::unique_ptr<Party>> mParties;
};

extern UserManager* gUsers;
