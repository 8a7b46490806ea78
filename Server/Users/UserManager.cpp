/*
 * Keeps the server's users and players and moves each user through three lists: Incoming puts a
 * new connection's User into mConnected, an accepted login moves it to mLoading, and GameStarted
 * moves it on to mInGame. TakeUser does the moving and the removing, so a user sits in one list at
 * a time. A multiplayer login leaves through VerifyLogin under a serial and comes back through
 * LoginVerdict, or through VerdictsLost when the announce service drops. Calc runs the regular
 * step: spoilage, network, kicks, chat, then the users' own steps. A kick can destroy a user and
 * change the lists, so code that kicks must not be iterating over them.
 */
#include "Server/Users/UserManager.h"

#include "Platform/ProcessLink/LocalPortOwner.h"
#include "Server/Announce/Announce.h"
#include "Server/Engine/ServerStats.h"
#include "Server/Objects/UserObjectLooseOcttreeBranch.h"
#include "Server/Players/Player.h"
#include "Server/Streaming/UserOctTreeBranch.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Network/NetConnection.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

// The constructor and destructor leave this pointer alone; whoever creates the manager has to set
// and clear it.
UserManager* gUsers = nullptr;

namespace
{
// A binding address shorter than this ("1.2.3.4" is the shortest) means all interfaces.
constexpr size_t kShortestAddress = 7;
constexpr const char* kLoopbackAddress = "127.0.0.1";

// Every piece between commas, lower-cased; blanks stay part of the names.
std::vector<std::string> SplitAdminNames(const std::string& setting)
{
  std::vector<std::string> names;
  // Without this an empty setting would yield one empty name instead of no names.
  if (setting.empty())
    return names;
  size_t start = 0;
  // "Alice, Bob" has its comma at 5: the loop stores "alice", start becomes 6, and the tail after
  // the loop stores " bob" with its blank.
  for (size_t comma = setting.find(','); comma != std::string::npos; comma = setting.find(',', start))
  {
    names.push_back(ToLower(setting.substr(start, comma - start)));
    start = comma + 1;
  }
  // After a trailing comma start equals the length, which substr allows, and the piece is empty;
  // IsAdminName ignores such pieces.
  names.push_back(ToLower(setting.substr(start)));
  return names;
}

// What one spoilage pass changes in a player's possessions, in order: the food that spoils, and
// what it spoils into.
std::vector<std::pair<ObjectID, float>> SpoilageChanges(const Player& player)
{
  // Changes are collected, not applied, so that mItems stays as it is while the loop walks it.
  std::vector<std::pair<ObjectID, float>> changes;
  for (const InventoryObject& item : player.mItems)
  {
    if (item.mTypeID.mType != eUsableItem)
      continue;
    const UsableItemData* food = gMaterials->GetUsableItem(item.mTypeID.mID);
    if (food == nullptr || !(food->mSpoilageRate > 0.0f || food->mSpoilageRateMin > 0.0f))
      continue;
    // The cap limits the loss of a pass; it never raises a small loss.
    float loss = std::min({item.mCount, food->mSpoilageRate * item.mCount, food->mSpoilageRateMin});
    // An item with a count of 0 has nothing to lose and ends here.
    if (!(loss > 0.0f))
      continue;
    // The loss goes in ahead of the gain it causes. With a count of 10, a rate of 0.1 and a cap of
    // 0.5, the loss is min(10, 1, 0.5), so the entries are -0.5 of the food and +0.5 of the
    // result.
    changes.emplace_back(item.mTypeID, -loss);
    if (!food->mSpoilageResult.empty())
    {
      // A result name that matches no object still lets the food spoil, but nothing takes its
      // place.
      ObjectID result = gMaterials->GetObjectByName(food->mSpoilageResult);
      if (result.mType != eNoObjectType)
        changes.emplace_back(result, loss);
    }
  }
  return changes;
}

// Has the signature of a connection's send hook. Incoming passes the user as the first argument,
// which is not needed here because the bytes are summed for the whole server.
void CountSent(void*, const PacketData& message, int, int)
{
  if (gServerStats != nullptr)
    gServerStats->AddSent(message.Size());
}
} // namespace

UserManager::UserManager(const SettingsFile& settings, std::string privateFolder, bool singlePlayer)
    : mSettings(settings)
    , mPrivateFolder(std::move(privateFolder))
    , mSinglePlayer(singlePlayer)
    , mNetwork("Users")
{
  mCompressionLevel = settings.GetInt("Network Compression Level");
  mAdminNames = SplitAdminNames(settings.GetString("Server Admins"));
  mMapBandwidth = settings.GetFloat("User Map Bandwidth");
  // Object arrays draw their IDs from a member of this manager from here on, so the destructor has
  // to detach it again.
  ObjectArray::SetIDGenerator(&mInventoryIds);
  float limit = kDefaultLoginTimeLimit;
  // The negated comparison also refuses NaN, which "limit <= 0" would let through.
  if (settings.GetFloatEx("Login Time Limit", limit) && !(limit > 0.0f))
  {
    LOG_WARNING("Login Time Limit must be above 0 seconds; using " + ToString(kDefaultLoginTimeLimit));
    limit = kDefaultLoginTimeLimit;
  }
  mLoginTimeLimit = limit;
  // Negative values must be caught before the cast below: -1 would turn into 4294967295 as a
  // 32-bit unsigned limit.
  int maxUsers = settings.GetInt("Max Users");
  if (maxUsers < 0)
  {
    LOG_WARNING("Max Users must not be negative; using 0");
    maxUsers = 0;
  }
  mMaxUsers = static_cast<unsigned>(maxUsers);
  // A single-player server is started by its client.
  if (singlePlayer)
    mSinglePlayerClient = static_cast<int>(::getppid());
}

UserManager::~UserManager()
{
  // The lists are emptied by hand while the other members still exist, users before players, and
  // the ID generator is detached only once they are all gone.
  mInGame.clear();
  mLoading.clear();
  mConnected.clear();
  mPlayers.clear();
  ObjectArray::SetIDGenerator(nullptr);
}

Player& UserManager::AddPlayer(std::unique_ptr<Player> player)
{
  // The list owns the player through a pointer, so the returned reference stays valid when the
  // list grows.
  mPlayers.push_back(std::move(player));
  return *mPlayers.back();
}

Player* UserManager::FindPlayerById(int32_t accountId) const
{
  for (const std::unique_ptr<Player>& player : mPlayers)
    if (player->mAccountId == accountId)
      return player.get();
  return nullptr;
}

int UserManager::Init()
{
  SocketDescriptor socket;
  std::string address = mSettings.GetString("Server Binding Address");
  // A shorter setting leaves the descriptor's own host address in place.
  if (address.size() >= kShortestAddress)
    socket.mHostAddress = address;
  int port = mSettings.GetInt("Port");
  if (port < 0 || port > 65535)
  {
    LOG_ERROR("Port must be between 0 and 65535: " + std::to_string(port));
    return -1;
  }
  // The range check above keeps this cast lossless; 65536 would otherwise become port 0.
  socket.mPort = static_cast<uint16_t>(port);
  // The listener is bound before the network starts, so that the first connection already finds
  // its handler.
  mNetwork.mListener = Callback<void(NetConnection*)>::Bind<&UserManager::Incoming>(this);

  if (mSinglePlayer)
  {
    // Only the client that started this server may join it.
    socket.mHostAddress = kLoopbackAddress;
    return mNetwork.Init(socket, GetMaxConnections(), GetMaxIncomingConnections());
  }
  LoadOrCreateKeys();
  return mNetwork.Init(socket, GetMaxConnections(), GetMaxIncomingConnections(), mKeys.IsSet() ? &mKeys : nullptr);
}

// The key pair stays the same across restarts, so clients and the announce service that know
// the public key keep trusting the server.
int UserManager::LoadOrCreateKeys()
{
  // Returns 0 when a pair is ready for use, even if it could not be saved, and -1 only when none
  // could be generated.
  std::string path = mPrivateFolder + kKeyFileName;
  std::error_code error;
  if (std::filesystem::exists(path, error))
  {
    if (mKeys.Load(path) == 0)
      return 0;
    // Reached when the file exists but does not load; the save below then writes the new pair to
    // the same path.
    LOG_WARNING("Making a new server key pair; clients must learn the new public key");
  }
  if (mKeys.Generate() < 0)
  {
    LOG_ERROR("Could not generate keys");
    return -1;
  }
  // Errors from these two calls are not examined here; a folder that cannot be written to shows up
  // as a failed save. The folder is narrowed to its owner before the key file goes into it.
  std::filesystem::create_directories(mPrivateFolder, error);
  std::filesystem::permissions(mPrivateFolder, std::filesystem::perms::owner_all, error);
  if (mKeys.Save(path) < 0)
    LOG_WARNING("The server key pair is used for this run only");
  return 0;
}

void UserManager::Incoming(NetConnection* connection)
{
  uint32_t host = connection->mAddress.mHost;
  // Users who have logged in have left mConnected, so players sharing one address do not count
  // against each other once they are in. Those already due for a kick are skipped too.
  auto waiting = std::count_if(mConnected.begin(), mConnected.end(), [&](const std::unique_ptr<User>& user) {
    return !user->IsKickPending() && user->mConnection != nullptr && user->mConnection->mAddress.mHost == host;
  });
  // The new connection is not in the count yet, hence ">=": if the limit were 4, the fifth waiting
  // connection would be refused.
  if (waiting >= static_cast<ptrdiff_t>(kMaxConnectingPerAddress))
  {
    LOG_WARNING("Refused a connection from " + connection->mAddress.ToString() + ": " +
                std::to_string(kMaxConnectingPerAddress) + " connections from there have not logged in");
    ++mIdleConnectionsClosed;
    mNetwork.CloseConnection(connection, true);
    return;
  }
  auto user = std::make_unique<User>(*this, mMapBandwidth);
  user->mConnection = connection;
  // The callbacks hold the User's raw address. It stays the same when the unique_ptr moves between
  // lists, so they need no rebinding after login.
  connection->mDisconnect = Callback<void(int)>::Bind<&User::Disconnect>(user.get());
  connection->mReceive = Callback<int(PacketData&)>::Bind<&User::Receive>(user.get());
  connection->mSendHook = Callback<void(const PacketData&, int, int)>(user.get(), &CountSent);
  LOG_DETAIL("User Connected");
  mConnected.push_back(std::move(user));
}

void UserManager::Calc(float step)
{
  UpdateSpoilage(step);
  mInvitations.Calc(step);
  mNetwork.Calc();
  // Kicks are carried out before the loops below, which hold iterators into mInGame: neither
  // UpdateQueuedMessages nor User::Calc may add or remove an in-game user.
  CloseIdleAndRefusing(step);
  RelayQueuedChat();
  // Every queue length is refreshed before the first user's step runs.
  for (const std::unique_ptr<User>& user : mInGame)
    UpdateQueuedMessages(*user);
  for (const std::unique_ptr<User>& user : mInGame)
    user->Calc(step);
  // After the players: by index, as a loading user's step sends, but moves no user between lists.
  for (size_t i = 0; i < mLoading.size(); ++i)
    mLoading[i]->CalcLoading(step);
  if (mFreeMemory.Due(step))
    GiveMemoryBack();
}

// The users' mirrors are gone with the users; their pools' free chunks go back first, so that the
// allocator finds them free.
void UserManager::GiveMemoryBack()
{
  UserOctTreeBranch::ReleasePoolChunks();
  UserObjectLooseOcttreeBranch::ReleasePoolChunks();
  FreeMemory::GiveBack();
}

void UserManager::UpdateSpoilage(float step)
{
  mSpoilageTimer += step;
  if (mSpoilageTimer < kSpoilageSeconds)
    return;
  // The timer restarts from 0 and drops any overshoot, so one very long step causes a single pass,
  // not several.
  mSpoilageTimer = 0.0f;
  if (gMaterials == nullptr)
    return;
  for (const std::unique_ptr<Player>& player : mPlayers)
  {
    // Possessions of players without a user do not spoil.
    if (player->mUser == nullptr)
      continue;
    for (const auto& [id, delta] : SpoilageChanges(*player))
      player->ChangeInventory(id, delta);
  }
}

void UserManager::StreamMaps(float step)
{
  // The budget picks which indexes run, based on the list size at the call, so StreamMap must not
  // remove users from mInGame.
  mStreamBudget.RunStep(mInGame.size(), step, [&](size_t index) { mInGame[index]->StreamMap(step); });
}

// Kicks destroy users, so each pass collects first and kicks after.
void UserManager::CloseIdleAndRefusing(float step)
{
  std::vector<User*> kicks;
  for (auto* list : {&mInGame, &mLoading, &mConnected})
    for (const std::unique_ptr<User>& user : *list)
      if (user->IsKickPending())
        kicks.push_back(user.get());
  // Counted before the idle ones are added, which have a counter of their own.
  mRefusingConnectionsClosed += static_cast<uint32_t>(kicks.size());
  for (const std::unique_ptr<User>& user : mConnected)
  {
    // Already collected above; a second entry would call Kick on a user that the first one
    // destroyed.
    if (user->IsKickPending())
      continue;
    // Time adds up only while the user is in mConnected, so the limit covers the wait for login
    // and not the loading after it.
    user->mConnectedTime += step;
    if (user->mConnectedTime > mLoginTimeLimit)
    {
      LOG_WARNING("Closing connection of " + user->Describe() + ": no login within " +
                  FloatToShortString(mLoginTimeLimit) + " seconds");
      ++mIdleConnectionsClosed;
      kicks.push_back(user.get());
    }
  }
  for (User* user : kicks)
    user->Kick();
}

void UserManager::UpdateQueuedMessages(User& user)
{
  PeerStatistics statistics;
  Peer* peer = mNetwork.GetPeer();
  if (user.mConnection == nullptr || peer == nullptr || !peer->GetStatistics(user.mConnection->mGuid, statistics))
  {
    LOG_DETAIL("Error getting user stats");
    // A failed lookup stores 0 so that no stale length from an earlier step remains.
    user.mQueuedMessages = 0;
    return;
  }
  user.mQueuedMessages = static_cast<int32_t>(statistics.mQueuedMessages);
  if (gServerStats != nullptr)
    gServerStats->AddQueued(user.mQueuedMessages);
}

void UserManager::KickAll()
{
  // The loop ends only because Kick takes the user out of mInGame before returning. Taking the
  // front anew each time avoids iterators that the removal would invalidate.
  while (!mInGame.empty())
    mInGame.front()->Kick();
}

void UserManager::RoundOver()
{
  for (const std::unique_ptr<Player>& player : mPlayers)
    player->EndRound();
  SendMessageToAll("Round over!");
}

User* UserManager::FindUserById(int32_t accountId) const
{
  // Searches in-game users only, so LoginResult, which uses this to detect a second login, does
  // not see an account that is still loading.
  for (const std::unique_ptr<User>& user : mInGame)
    if (user->mAccountId == accountId)
      return user.get();
  return nullptr;
}

User* UserManager::FindUserByName(const std::string& name) const
{
  std::string lower = ToLower(name);
  for (const std::unique_ptr<User>& user : mInGame)
    if (ToLower(user->mName) == lower)
      return user.get();
  return nullptr;
}

void UserManager::SendToOthers(const User* except, const PacketData& message, int reliability)
{
  mRecipients.clear();
  for (const std::unique_ptr<User>& user : mInGame)
    if (user.get() != except && user->mState == User::eInGame)
      mRecipients.push_back(user->mConnection);
  if (mRecipients.empty())
    return;
  // The send raises byte 0 for the duration of the call, so it needs a buffer of its own.
  PacketData copy = message;
  copy.SendToEach(mRecipients, reliability, 1, 0);
}

void UserManager::SendToAll(const PacketData& message)
{
  // A null exception matches no user, so nobody is left out.
  SendToOthers(nullptr, message, 3);
}

void UserManager::RelayChat(PacketData line)
{
  // Only queued here; RelayQueuedChat sends it during a later part of Calc, in order of arrival.
  mChatQueue.push_back(std::move(line));
}

void UserManager::RelayQueuedChat()
{
  size_t sends = 0;
  // Limits the sends of one step, not the lines. With 40 users and a limit of 100, two lines go
  // out (80 sends) and the third waits, as 120 would exceed it. The "sends == 0" case lets one
  // line through even when the users alone outnumber the limit, or the queue would never move.
  while (!mChatQueue.empty() && (sends == 0 || sends + mInGame.size() <= kChatSendsPerStep))
  {
    SendToAll(mChatQueue.front());
    mChatQueue.pop_front();
    // With nobody in game a line still counts as 1, which keeps the loop bounded.
    sends += std::max<size_t>(mInGame.size(), 1);
  }
}

void UserManager::SendMessageToAll(const std::string& text)
{
  for (const std::unique_ptr<User>& user : mInGame)
    user->SendMessage(text);
}

int UserManager::VerifyLogin(User& user, const std::string& token)
{
  // Any result but 0 makes LoginMultiplayer kick the user; 0 means only that the request was sent,
  // and the verdict comes later.
  if (mAnnounce == nullptr || !mAnnounce->IsConnected())
    return -1;
  // A repeated login gives back its former serial first, so a user holds one at most.
  if (user.mLoginSerial != 0)
    mRequestIds.ReleaseID(static_cast<int32_t>(user.mLoginSerial));
  user.mLoginSerial = static_cast<uint32_t>(mRequestIds.NewID());
  AnnounceProtocol::VerifyLogin request{user.mName, user.mAccountId, static_cast<int32_t>(user.mLoginSerial), token};
  return mAnnounce->SendVerifyLogin(request) ? 0 : -1;
}

std::vector<std::string> UserManager::InGameUserNames() const
{
  std::vector<std::string> names;
  names.reserve(mInGame.size());
  for (const std::unique_ptr<User>& user : mInGame)
    names.push_back(user->mName);
  return names;
}

// Serial 0 is never handed out, so a user that has not asked matches no verdict.
User* UserManager::FindAwaitingVerdict(int32_t accountId, int32_t serial) const
{
  // Only mConnected is searched: once a login is accepted the user has moved on, and a repeated
  // verdict finds nobody.
  for (const std::unique_ptr<User>& user : mConnected)
    if (user->mLoginSerial != 0 && user->mAccountId == accountId &&
        user->mLoginSerial == static_cast<uint32_t>(serial) && !user->IsKickPending())
      return user.get();
  return nullptr;
}

bool UserManager::LoginVerdict(int32_t accountId, int32_t serial, bool valid, const std::string& accountName)
{
  User* user = FindAwaitingVerdict(accountId, serial);
  if (user == nullptr)
    return false;
  // A refusal kicks the user, so the pointer must not be used after this call.
  user->LoginVerified(valid, accountName);
  return true;
}

bool UserManager::AwaitsVerdict(int32_t accountId, int32_t serial) const
{
  return FindAwaitingVerdict(accountId, serial) != nullptr;
}

// A refusal destroys the user, so the waiting ones are collected first.
void UserManager::VerdictsLost()
{
  std::vector<User*> waiting;
  for (const std::unique_ptr<User>& user : mConnected)
    if (user->mLoginSerial != 0 && !user->IsKickPending())
      waiting.push_back(user.get());
  for (User* user : waiting)
  {
    // The name is read before the refusal, which can destroy the user.
    LOG_WARNING("The login of " + user->mName + " cannot be verified: the connection to the announce service ended");
    user->LoginVerified(false, {});
  }
}

void UserManager::LoginAccepted(User* user)
{
  // Only ownership moves; the User stays at its address, which LoginResult relies on when it goes
  // on using itself after this call.
  std::unique_ptr<User> owned = TakeUser(user);
  if (owned)
    mLoading.push_back(std::move(owned));
}

void UserManager::GameStarted(User* user)
{
  std::unique_ptr<User> owned = TakeUser(user);
  if (!owned)
    return;
  // SendToOthers checks this state as well as the list, so both are set together.
  owned->mState = User::eInGame;
  mInGame.push_back(std::move(owned));
}

void UserManager::DestroyUser(User* user)
{
  // The user is already out of its list when it is destroyed at the end of this scope, so a lookup
  // made during destruction does not find it.
  std::unique_ptr<User> owned = TakeUser(user);
  mFreeMemory.Freed();
}

std::unique_ptr<User> UserManager::TakeUser(User* user)
{
  for (auto* list : {&mInGame, &mLoading, &mConnected})
  {
    auto found = std::find_if(list->begin(), list->end(),
                              [user](const std::unique_ptr<User>& each) { return each.get() == user; });
    if (found == list->end())
      continue;
    // The pointer is moved out before the erase, which would otherwise destroy the user. The erase
    // also shifts later users, so indexes and iterators from before are no longer valid.
    std::unique_ptr<User> owned = std::move(*found);
    list->erase(found);
    return owned;
  }
  LOG_ERROR("User is in no user list");
  return nullptr;
}

User* UserManager::GetUserAt(uint32_t index) const
{
  return index < mInGame.size() ? mInGame[index].get() : nullptr;
}

bool UserManager::IsAdminName(const std::string& lowerCaseName) const
{
  // An empty piece of the setting ("alice," or ",,") names nobody.
  if (lowerCaseName.empty())
    return false;
  // Stored names are lower-case, so the caller must lower the name first or it will not match.
  return std::find(mAdminNames.begin(), mAdminNames.end(), lowerCaseName) != mAdminNames.end();
}

int32_t UserManager::ReadMaxUsers() const
{
  // Reads the setting at each call, unlike mMaxUsers, which is fixed at construction with
  // negatives raised to 0. A negative value here makes LoginResult treat the server as full.
  return mSettings.GetInt("Max Users");
}

bool UserManager::IsSinglePlayerClient(const NetConnection& connection) const
{
  // The port identifies a program only on this machine, so LoginSinglePlayer checks for a local
  // address before it asks.
  return IsUdpPortOwnedBy(connection.mAddress.mPort, mSinglePlayerClient);
}
