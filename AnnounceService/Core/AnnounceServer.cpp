/*
 * Runs the announce service as one loop over its connections: Calc lets the network deliver
 * messages, then ends late port checks, checks due logins and closes refused connections. Each
 * connection has a Remote, whose first message makes it a game server or a client; once accepted,
 * its messages go to the handler for that kind. Refusing only marks a Remote, and Calc closes it
 * later, so handlers and loops over mRemotes can go on using it. The server list comes from the
 * shared database when that answers, otherwise from the Remotes held here.
 */
#include "AnnounceService/Core/AnnounceServer.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

#include <botan/passhash9.h>

#include <algorithm>

namespace
{
constexpr uint32_t kSharedSweepIntervalMs = 60000;

constexpr const char* kAccountsUnavailable =
    "The account service cannot reach its accounts at the moment; please try again shortly.";

// The text a client hashes into its join token for one server.
std::string TokenText(const Account& account, int32_t serverNumber)
{
  // The numbers are joined as unsigned decimals without separators: account id 7, account number
  // 1234 and server 2 give "712342". The client has to build exactly the same text.
  return std::to_string(uint32_t(account.mId)) + std::to_string(uint32_t(account.mNumber)) +
         std::to_string(uint32_t(serverNumber));
}

bool CheckToken(const std::string& text, const std::string& token)
{
  try
  {
    // The token comes from a peer, so an exception while it is parsed counts as a wrong token
    // instead of travelling up through Receive and Calc.
    return Botan::check_passhash9(text, token);
  }
  catch (const std::exception&)
  {
    return false;
  }
}
} // namespace

// What the service knows of one connection. mRemotes owns it through a unique_ptr, so its address
// stays the same when the vector grows or shifts; the connection's callbacks and mWaitingLogins
// hold plain pointers to it and rely on that.
struct AnnounceServer::Remote
{
  AnnounceServer* mService = nullptr;
  NetConnection* mConnection = nullptr;
  // Set only when a registration or login has succeeded, not when the greeting has merely been
  // read.
  bool mGreeted = false;
  bool mRefused = false;
  AnnounceProtocol::PeerKind mKind = AnnounceProtocol::eGameClient;
  // True while an entry in mWaitingLogins points here. Further messages are ignored meanwhile, and
  // the time limit for greetings does not apply.
  bool mLoginWaiting = false;
  uint32_t mAdoptedMs = 0;
  uint32_t mWindowStartMs = 0;
  unsigned mWindowCount = 0;
  // A game server.
  AnnounceProtocol::Register mRegister;
  int32_t mServerNumber = 0;
  bool mCheckPending = false;
  uint32_t mCheckStartMs = 0;
  SystemAddress mCheckAddress;
  std::vector<std::string> mUserNames;
  // A game client.
  Account mAccount;

  int OnReceive(PacketData& message) { return mService->Receive(*this, message); }
  void OnDisconnect(int) { mService->Disconnect(*this); }
};

AnnounceServer::AnnounceServer(AccountStore& accounts)
    : mAccounts(accounts)
    , mNetwork("announce service")
{
}

// A stopping instance takes its servers off the shared list: they are no longer reachable through it.
AnnounceServer::~AnnounceServer()
{
  for (auto& remote : mRemotes)
    Unlist(*remote);
}

int AnnounceServer::Start(const SocketDescriptor& socket, const PeerKeyPair& keys, unsigned maxConnections)
{
  // Both callbacks are bound before Init, so the network has its handlers from the moment it
  // starts to listen.
  mNetwork.mListener = Callback<void(NetConnection*)>::Bind<&AnnounceServer::Adopt>(this);
  mNetwork.mPingCallback = Callback<void(const SystemAddress&, uint32_t)>::Bind<&AnnounceServer::Pong>(this);
  int result = mNetwork.Init(socket, maxConnections, maxConnections, &keys);
  if (result < 0)
    return result;
  // The facilitator needs the peer that Init sets up. Whether it can pass punchthroughs on is
  // settled here by mShared, which is why the shared list has to be set before Start; without one
  // it gets an empty PassOn.
  mFacilitator = std::make_unique<PunchthroughFacilitator>(
      *mNetwork.GetPeer(), [this](PeerGuid guid) { return FindAccepted(guid) != nullptr; },
      [this](PeerGuid guid) {
        const Remote* remote = FindAccepted(guid);
        return remote != nullptr && remote->mKind == AnnounceProtocol::eGameServer;
      },
      mShared ? PunchthroughFacilitator::PassOn([this](PeerGuid asker, const SystemAddress& address, PeerGuid target,
                                                       uint64_t nonce) { return PassOn(asker, address, target, nonce); })
              : PunchthroughFacilitator::PassOn());
  return 0;
}

const AnnounceServer::Remote* AnnounceServer::FindAccepted(PeerGuid guid) const
{
  for (const auto& remote : mRemotes)
    if (remote->mConnection->mGuid == guid && remote->mGreeted && !remote->mRefused)
      return remote.get();
  return nullptr;
}

void AnnounceServer::Calc()
{
  // Messages count towards their sender's limit at the time of the frame that takes them: a
  // frame busy with checking logins must not crowd the next frame's messages into one second.
  mFrameMs = Peer::GetTimeMs();
  mNetwork.Calc();
  // The clock is read again after the network has run. A port check started in there is later than
  // mFrameMs, and the unsigned difference to it would wrap to a huge value and end the check at
  // once.
  uint32_t now = Peer::GetTimeMs();
  for (auto& remote : mRemotes)
    if (remote->mCheckPending && now - remote->mCheckStartMs > mReachabilityTimeoutMs)
      SendPortVerdict(*remote, false);
  CheckDueLogins(now);
  CloseSilent(now);
  // Comes after the network, the due logins and the silent connections, so whatever those steps
  // refused is closed in the same frame.
  CloseRefused();
  if (mShared)
  {
    IntroducePassedOn();
    // The unsigned difference stays right when the clock wraps: with a last sweep at 4294967000
    // and now at 59704 it is 296 + 59704 = 60000, and the sweep runs.
    if (now - mLastSweepMs >= kSharedSweepIntervalMs)
    {
      mLastSweepMs = now;
      mShared->Sweep();
    }
  }
}

// Without the shared list (not kept, or out of reach) the servers of this instance are listed.
std::vector<PostgresServerList::Listed> AnnounceServer::ListedServers()
{
  // Only nullopt leads to the local list. An empty shared list is a valid answer and is returned
  // as it is.
  if (std::optional<std::vector<PostgresServerList::Listed>> shared = mShared ? mShared->List() : std::nullopt)
    return std::move(*shared);
  std::vector<PostgresServerList::Listed> listed;
  for (const auto& server : mRemotes)
    if (server->mGreeted && server->mKind == AnnounceProtocol::eGameServer)
      listed.push_back({EntryOf(*server), server->mConnection->mAddress.mHost});
  return listed;
}

// The receiving half of PassOn: another instance left these introductions in the shared database
// because their target is connected here.
void AnnounceServer::IntroducePassedOn()
{
  for (const PostgresServerList::Introduction& introduction : mShared->TakeIntroductions())
    mFacilitator->IntroduceTarget(introduction.mTarget, introduction.mAsker, introduction.mAskerAddress,
                                  introduction.mNonce);
}

std::optional<SystemAddress> AnnounceServer::PassOn(PeerGuid asker, const SystemAddress& askerAddress, PeerGuid target,
                                                    uint64_t nonce)
{
  std::optional<SystemAddress> targetAddress = mShared->FindConnection(target);
  // The target's address is returned only when the introduction was also handed over. Otherwise
  // the asker would be given an address whose owner never hears of the attempt.
  if (!targetAddress || !mShared->PassOn({target, asker, askerAddress, nonce}))
    return std::nullopt;
  return targetAddress;
}

std::vector<AnnounceProtocol::ServerListEntry> AnnounceServer::GetServerList()
{
  std::vector<AnnounceProtocol::ServerListEntry> list;
  for (const PostgresServerList::Listed& listed : ListedServers())
    list.push_back(listed.mEntry);
  return list;
}

void AnnounceServer::Adopt(NetConnection* connection)
{
  auto remote = std::make_unique<Remote>();
  remote->mService = this;
  remote->mConnection = connection;
  remote->mAdoptedMs = mFrameMs;
  remote->mWindowStartMs = mFrameMs;
  connection->mReceive = Callback<int(PacketData&)>::Bind<&Remote::OnReceive>(remote.get());
  connection->mDisconnect = Callback<void(int)>::Bind<&Remote::OnDisconnect>(remote.get());
  uint32_t host = connection->mAddress.mHost;
  // Counted before the new Remote is added, so it does not count itself: with 8 connections from a
  // host still not logged in, the ninth is refused. Logins waiting for their turn count too, since
  // mGreeted is still false for them.
  bool crowded = std::count_if(mRemotes.begin(), mRemotes.end(), [&](const auto& other) {
                   return !other->mGreeted && !other->mRefused && other->mConnection->mAddress.mHost == host;
                 }) >= static_cast<ptrdiff_t>(kMaxUngreetedPerAddress);
  // Added even when crowded, because CloseRefused finds the connections it closes through
  // mRemotes. The callbacks bound above stay valid, as moving the unique_ptr does not move the
  // Remote.
  mRemotes.push_back(std::move(remote));
  if (crowded)
    Refuse(*mRemotes.back(), "Refused a connection from " + connection->mAddress.ToString() + ": " +
                                 std::to_string(kMaxUngreetedPerAddress) +
                                 " connections from there have not logged in");
}

// A greeting is the first message of every honest peer; a connection that sends none only holds
// a place.
void AnnounceServer::CloseSilent(uint32_t nowMs)
{
  // A delayed login has sent its greeting although mGreeted is still false, so mLoginWaiting has
  // to be tested as well; otherwise a long delay would end in a refusal here.
  for (auto& remote : mRemotes)
    if (!remote->mGreeted && !remote->mLoginWaiting && !remote->mRefused &&
        nowMs - remote->mAdoptedMs >= kGreetingTimeLimitMs)
      Refuse(*remote, "Closed a connection from " + remote->mConnection->mAddress.ToString() + ": no greeting within " +
                          FloatToShortString(kGreetingTimeLimitMs / 1000.0f) + " s");
}

void AnnounceServer::Disconnect(Remote& remote)
{
  // The waiting entry points at this Remote and has to go before the Remote does.
  DropWaitingLogin(remote);
  if (remote.mGreeted && remote.mKind == AnnounceProtocol::eGameServer)
    LOG_INFO("Server left the list: " + remote.mRegister.mName);
  Unlist(remote);
  // This destroys the Remote, so nothing may use the reference afterwards.
  std::erase_if(mRemotes, [&](const auto& entry) { return entry.get() == &remote; });
}

void AnnounceServer::Unlist(Remote& remote)
{
  // mGreeted is set only after the shared list has given out a number, so a registration that
  // failed never removes anything. A server refused later keeps mGreeted and is still taken off.
  if (mShared && remote.mGreeted && remote.mKind == AnnounceProtocol::eGameServer)
    mShared->Remove(remote.mServerNumber);
}

int AnnounceServer::Receive(Remote& remote, PacketData& message)
{
  if (remote.mRefused)
    return 0;
  // A window starts with the first message that comes at least a second after the last window
  // began. The count is raised before it is compared, so with a limit of 20 the twentieth message
  // passes and the next one gets the connection refused. Messages ignored during a delayed login
  // count as well.
  if (mFrameMs - remote.mWindowStartMs >= 1000)
  {
    remote.mWindowStartMs = mFrameMs;
    remote.mWindowCount = 0;
  }
  if (++remote.mWindowCount > MessageLimit(remote))
  {
    Refuse(remote, "Too many announce messages from " + remote.mConnection->mAddress.ToString());
    return 0;
  }
  if (remote.mLoginWaiting)
  {
    LOG_WARNING("Ignored an announce message while its login waits from " + remote.mConnection->mAddress.ToString());
    return 0;
  }
  if (!remote.mGreeted)
  {
    Greeting(remote, message);
    return 0;
  }
  int32_t type = message.GetInt();
  if (message.IsBad())
  {
    LOG_WARNING("Announce message without a type");
    return 0;
  }
  if (remote.mKind == AnnounceProtocol::eGameServer)
    ServerMessage(remote, type, message);
  else
    ClientMessage(remote, type, message);
  return 0;
}

// A registered server forwards its players' logins: it may send more than a client.
uint32_t AnnounceServer::MessageLimit(const Remote& remote)
{
  // Until its registration has succeeded a server has only the client's limit, because its user
  // maximum is not known before.
  bool server = remote.mGreeted && remote.mKind == AnnounceProtocol::eGameServer;
  return server ? AnnounceProtocol::ServerMessageLimit(remote.mRegister.mMaxUsers) : AnnounceProtocol::kMessageLimit;
}

void AnnounceServer::Greeting(Remote& remote, PacketData& message)
{
  AnnounceProtocol::PeerKind kind;
  if (AnnounceProtocol::ReadGreeting(message, kind) < 0)
  {
    Refuse(remote, "Refused an announce connection with a wrong greeting");
    return;
  }
  remote.mKind = kind;
  // The registration or login follows the greeting in the same message, so the handler reads on
  // from where ReadGreeting stopped.
  if (kind == AnnounceProtocol::eGameServer)
    Register(remote, message);
  else
    ClientLogin(remote, message);
}

void AnnounceServer::Register(Remote& remote, PacketData& message)
{
  AnnounceProtocol::Register reg;
  if (AnnounceProtocol::ReadRegister(message, reg) < 0)
  {
    Refuse(remote, "Refused a malformed server registration");
    return;
  }
  // Stored before the server is added to a list, because EntryOf reads the registration from the
  // Remote.
  remote.mRegister = std::move(reg);
  remote.mUserNames.clear();
  if (mShared)
  {
    std::optional<int32_t> number = mShared->Add(remote.mRegister, EntryOf(remote).mAddress, remote.mConnection->mGuid,
                                                 remote.mConnection->mAddress);
    if (!number)
    {
      Refuse(remote, "Could not list the server " + remote.mRegister.mName + ": the shared server list cannot be reached");
      return;
    }
    remote.mServerNumber = *number;
  }
  else
    remote.mServerNumber = mNextServerNumber++;
  // Set only now that the server has its number: from here on it is listed, may be a punchthrough
  // target and is taken off the shared list when it goes.
  remote.mGreeted = true;
  LOG_INFO("Server registered: " + remote.mRegister.mName + " (" + remote.mConnection->mAddress.ToString() + "|" +
           std::to_string(remote.mRegister.mPort) + ")");
  // The announced port must answer from where the server's own connection came.
  remote.mCheckAddress = remote.mConnection->mAddress;
  remote.mCheckAddress.mPort = uint16_t(remote.mRegister.mPort);
  // The check ends in one of three ways: at once when the ping cannot be sent, in Pong when the
  // port answers, or in Calc after the timeout. The first to happen clears mCheckPending, so the
  // others send no second verdict.
  remote.mCheckPending = true;
  remote.mCheckStartMs = Peer::GetTimeMs();
  if (!mNetwork.GetPeer()->Ping(remote.mCheckAddress.ToString(), remote.mCheckAddress.mPort))
    SendPortVerdict(remote, false);
}

void AnnounceServer::Pong(const SystemAddress& address, uint32_t)
{
  for (auto& remote : mRemotes)
    if (remote->mCheckPending && remote->mCheckAddress == address)
      SendPortVerdict(*remote, true);
}

void AnnounceServer::SendPortVerdict(Remote& remote, bool reached)
{
  remote.mCheckPending = false;
  if (!reached)
    LOG_INFO("Could not reach the game port of " + remote.mRegister.mName);
  PacketData verdict;
  AnnounceProtocol::WritePortVerdict(verdict, reached);
  verdict.Send(remote.mConnection);
}

void AnnounceServer::ServerMessage(Remote& remote, int32_t type, PacketData& message)
{
  if (type == AnnounceProtocol::eKeepAlive)
  {
    AnnounceProtocol::KeepAlive keepAlive;
    if (AnnounceProtocol::ReadKeepAlive(message, keepAlive) < 0)
    {
      LOG_WARNING("Refused a malformed keep-alive from " + remote.mRegister.mName);
      return;
    }
    remote.mUserNames = std::move(keepAlive.mUserNames);
    // The count is taken from the names just stored, so the two cannot disagree; it replaces the
    // count given at registration.
    remote.mRegister.mUserCount = int32_t(remote.mUserNames.size());
    if (mShared)
      mShared->Renew(remote.mServerNumber, remote.mRegister.mUserCount);
  }
  else if (type == AnnounceProtocol::eVerifyLogin)
    VerifyLogin(remote, message);
  else
    LOG_WARNING("Refused an announce message of type " + std::to_string(type) + " from a server");
}

void AnnounceServer::VerifyLogin(Remote& remote, PacketData& message)
{
  AnnounceProtocol::VerifyLogin request;
  if (AnnounceProtocol::ReadVerifyLogin(message, request) < 0)
  {
    LOG_WARNING("Refused a malformed login verification from " + remote.mRegister.mName);
    return;
  }
  AnnounceProtocol::LoginVerdict verdict;
  // The id and serial are sent back so that the server can match the verdict to its request. Once
  // the request has been read an answer goes out in every case, and mValid is set only if the
  // account exists, the name fits and the token is right.
  verdict.mAccountId = request.mAccountId;
  verdict.mSerial = request.mSerial;
  std::optional<Account> account = mAccounts.Find(request.mAccountId);
  if (!account)
    LOG_WARNING("Login verification for an unknown account " + std::to_string(request.mAccountId));
  else if (!AnnounceProtocol::SameName(account->mName, request.mName))
    LOG_WARNING("Login verification names another account's user: " + request.mName);
  else if (!CheckToken(TokenText(*account, remote.mServerNumber), request.mToken))
    LOG_WARNING("Login verification with a wrong token for " + account->mName);
  else
  {
    verdict.mValid = true;
    // The name goes back as the account spells it, which may differ in letter case from the one in
    // the request.
    verdict.mName = account->mName;
  }
  PacketData answer;
  AnnounceProtocol::WriteLoginVerdict(answer, verdict);
  answer.Send(remote.mConnection);
}

void AnnounceServer::ClientLogin(Remote& remote, PacketData& message)
{
  AnnounceProtocol::ClientLogin login;
  if (AnnounceProtocol::ReadClientLogin(message, login) < 0)
  {
    Refuse(remote, "Refused a malformed announce login");
    return;
  }
  if (login.mCreate)
  {
    Account account;
    // The last argument refers to the same object that Create fills, so AnswerLogin sees the new
    // account whatever the order in which the arguments are evaluated.
    AnswerLogin(remote, login, mAccounts.Create(login.mName, login.mPasswordHash, account), account);
    return;
  }
  const SystemAddress& address = remote.mConnection->mAddress;
  uint32_t now = Peer::GetTimeMs();
  std::optional<LoginThrottle::Turn> turn = mThrottle.Schedule(login.mName, address.mHost, now);
  if (!turn)
  {
    // Without a turn the password is not looked at. The client gets the answer for a wrong one and
    // is refused, and Done is not called, as there is no turn to end.
    AnswerLogin(remote, login, AccountStore::eWrongPassword, Account());
    LOG_WARNING("Too many logins waiting from " + address.ToString());
    return;
  }
  if (turn->mDelayMs == 0)
  {
    CheckLogin(remote, login, *turn);
    return;
  }
  // The wait includes the turns of the address's earlier logins.
  uint32_t wait = turn->mDueMs - now;
  LOG_WARNING("Delaying the login of " + login.mName + " from " + address.ToString() + " by " +
              FloatToShortString(wait / 1000.0f) + " s after " + std::to_string(turn->mFailures) +
              " wrong passwords within a minute " + (turn->mForAccount ? "for the account" : "from the address"));
  remote.mLoginWaiting = true;
  // The login is moved here, after the log line has used its name. The pointer to the Remote stays
  // good because DropWaitingLogin removes the entry before the Remote is destroyed.
  mWaitingLogins.push_back({&remote, std::move(login), *turn});
}

void AnnounceServer::CheckLogin(Remote& remote, const AnnounceProtocol::ClientLogin& login, const LoginThrottle::Turn& turn)
{
  Account account;
  AccountStore::Result result = mAccounts.Check(login.mName, login.mPasswordHash, account);
  // Stays empty when no password was compared, as for an unknown name or a failed store; the
  // throttle is then told neither right nor wrong.
  std::optional<bool> right;
  if (result == AccountStore::eOk || result == AccountStore::eWrongPassword)
    right = result == AccountStore::eOk;
  // Ends the turn that Schedule gave out. A delayed login whose connection goes first ends its
  // turn in DropWaitingLogin instead.
  std::optional<LoginThrottle::Guessing> guessing =
      mThrottle.Done(login.mName, remote.mConnection->mAddress.mHost, turn, right, Peer::GetTimeMs());
  if (guessing)
    LOG_WARNING("Password guessing at the account " + login.mName + ": " + std::to_string(guessing->mFailures) +
                " wrong passwords from " + std::to_string(guessing->mAddresses) + " addresses within a minute");
  AnswerLogin(remote, login, result, account);
}

// Logins whose wait is over are checked, in the order they came.
void AnnounceServer::CheckDueLogins(uint32_t nowMs)
{
  for (size_t i = 0; i < mWaitingLogins.size();)
  {
    // The signed difference keeps the order right across a wrap of the clock: with now at
    // 4294967290 and due at 100 it is -106, so the login still waits, while a plain comparison
    // would take it as due.
    if (static_cast<int32_t>(nowMs - mWaitingLogins[i].mTurn.mDueMs) < 0)
    {
      ++i;
      continue;
    }
    // Taken out of the list before the check runs. The index stays where it is, because erasing
    // moves the next entry into this place.
    WaitingLogin due = std::move(mWaitingLogins[i]);
    mWaitingLogins.erase(mWaitingLogins.begin() + static_cast<ptrdiff_t>(i));
    due.mRemote->mLoginWaiting = false;
    CheckLogin(*due.mRemote, due.mLogin, due.mTurn);
  }
}

void AnnounceServer::DropWaitingLogin(Remote& remote)
{
  for (auto waiting = mWaitingLogins.begin(); waiting != mWaitingLogins.end(); ++waiting)
    if (waiting->mRemote == &remote)
    {
      // The turn has to be ended here too; nullopt says that no password was checked. One entry is
      // all there can be, since Receive ignores further messages while a login waits, so the
      // search stops after it.
      mThrottle.Done(waiting->mLogin.mName, remote.mConnection->mAddress.mHost, waiting->mTurn, std::nullopt,
                     Peer::GetTimeMs());
      mWaitingLogins.erase(waiting);
      return;
    }
}

void AnnounceServer::AnswerLogin(Remote& remote, const AnnounceProtocol::ClientLogin& login, AccountStore::Result result,
                                 const Account& account)
{
  if (result == AccountStore::eStoreFailed)
  {
    // Not the player's fault: say so, as the refusal codes only speak of names and passwords.
    PacketData text;
    AnnounceProtocol::WriteText(text, kAccountsUnavailable);
    text.Send(remote.mConnection);
  }
  if (result != AccountStore::eOk)
  {
    PacketData answer;
    // Only a wrong password has a code of its own. A taken name, an unknown account and a failed
    // store all go out as eInvalidUsername, which is why the failed store sends its text first.
    AnnounceProtocol::WriteLoginRefused(answer, result == AccountStore::eWrongPassword ? AnnounceProtocol::eInvalidPassword
                                                                                        : AnnounceProtocol::eInvalidUsername);
    answer.Send(remote.mConnection);
    Refuse(remote, std::string(login.mCreate ? "Could not create the account " : "Refused the login of ") + login.mName);
    return;
  }
  remote.mAccount = account;
  // From the next message on, Receive hands this connection's messages to ClientMessage.
  remote.mGreeted = true;
  LOG_INFO(std::string(login.mCreate ? "Account created: " : "User logged in: ") + account.mName);
  PacketData answer;
  AnnounceProtocol::WriteLoginAccepted(answer, {account.mId, account.mNumber, account.mPlayTime, {}});
  answer.Send(remote.mConnection);
  if (!mMessage.empty())
  {
    PacketData text;
    AnnounceProtocol::WriteText(text, mMessage);
    text.Send(remote.mConnection);
  }
  SendServerList(remote);
}

void AnnounceServer::ClientMessage(Remote& remote, int32_t type, PacketData& message)
{
  if (type == AnnounceProtocol::eServerListRequest)
    SendServerList(remote);
  else if (type == AnnounceProtocol::eChangePassword)
  {
    std::string hash;
    // The tests run from left to right, so a message that cannot be read never reaches the store.
    // The id comes from the login and not from the message: a client can change only its own
    // account.
    if (AnnounceProtocol::ReadChangePassword(message, hash) < 0 ||
        mAccounts.SetPassword(remote.mAccount.mId, hash) != AccountStore::eOk)
      LOG_WARNING("Refused a password change for " + remote.mAccount.mName);
  }
  else if (type == AnnounceProtocol::eRegisterEmail)
  {
    std::string email = message.GetString();
    // An address that is malformed, too long or without an '@' stops here, before the database is
    // asked.
    if (message.IsBad() || email.size() > AnnounceProtocol::kMaxServerTextLength ||
        email.find('@') == std::string::npos || mAccounts.SetEmail(remote.mAccount.mId, email) != AccountStore::eOk)
      LOG_WARNING("Refused an e-mail address for " + remote.mAccount.mName);
  }
  else
    LOG_WARNING("Refused an announce message of type " + std::to_string(type) + " from a client");
}

void AnnounceServer::SendServerList(Remote& remote)
{
  // The list goes out as a clear message, one message for each server and a closing message, so
  // the client starts from an empty list and knows when it is complete.
  PacketData clear;
  AnnounceProtocol::WriteType(clear, AnnounceProtocol::eClearServerList);
  clear.Send(remote.mConnection);
  for (PostgresServerList::Listed& server : ListedServers())
  {
    // Set for each receiver, as it depends on who asks: true when the server's connection comes
    // from the same host address as this client's.
    server.mEntry.mSameNetwork = server.mConnectionHost == remote.mConnection->mAddress.mHost;
    PacketData message;
    AnnounceProtocol::WriteServerListEntry(message, server.mEntry);
    message.Send(remote.mConnection);
  }
  PacketData done;
  AnnounceProtocol::WriteType(done, AnnounceProtocol::eServerListDone);
  done.Send(remote.mConnection);
}

AnnounceProtocol::ServerListEntry AnnounceServer::EntryOf(const Remote& server) const
{
  AnnounceProtocol::ServerListEntry entry;
  entry.mPort = server.mRegister.mPort;
  // A server that announced no address of its own is listed under the one its connection came
  // from.
  entry.mAddress = server.mRegister.mAddress.empty() ? server.mConnection->mAddress.ToString() : server.mRegister.mAddress;
  entry.mGuid = server.mRegister.mGuid;
  entry.mName = server.mRegister.mName;
  entry.mUserCount = server.mRegister.mUserCount;
  entry.mMaxUsers = server.mRegister.mMaxUsers;
  entry.mVersion = AnnounceProtocol::kVersion;
  entry.mServerNumber = server.mServerNumber;
  entry.mDescription = server.mRegister.mDescription;
  entry.mPublicKey = server.mRegister.mPublicKey;
  return entry;
}

void AnnounceServer::Refuse(Remote& remote, const std::string& reason)
{
  LOG_WARNING(reason);
  // From here on Receive drops what still arrives and FindAccepted no longer finds the connection.
  // The Remote itself lives until CloseRefused, so callers may still use it after this call.
  remote.mRefused = true;
}

void AnnounceServer::CloseRefused()
{
  for (size_t i = 0; i < mRemotes.size();)
  {
    if (!mRemotes[i]->mRefused)
    {
      ++i;
      continue;
    }
    // Both calls need the Remote and its connection, so they come before the closing and the
    // erasing. The index is not raised after an erase, as the next Remote has moved into this
    // place.
    DropWaitingLogin(*mRemotes[i]);
    Unlist(*mRemotes[i]);
    mNetwork.CloseConnection(mRemotes[i]->mConnection, true);
    mRemotes.erase(mRemotes.begin() + ptrdiff_t(i));
  }
}
