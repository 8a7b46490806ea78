/*
 * Keeps a server listed with the announce service and relays login checks to it. Connect leads to
 * Success or ConnectFailed; Success registers the server, and Receive then turns the port verdict
 * into the final state. Calc drives everything timed: it drains the login queue each step and,
 * when the timer runs out, either sends a keep-alive or retries a failed connection. Registration,
 * keep-alives and login checks all pass through SendToService, so they share one message budget.
 */
#include "Server/Announce/Announce.h"

#include "Platform/Peer/NatPunchthroughClient.h"
#include "Platform/Peer/Peer.h"
#include "Server/Announce/AnnounceUsers.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/Network.h"

#include <algorithm>

int AnnounceSettings::Read(const SettingsFile& settings, AnnounceSettings& out)
{
  settings.GetStringEx("Announce Server Address", out.mServiceAddress);
  // Read into an int and range-checked before narrowing: 70000 keeps the default port, where a
  // bare cast would give 4464.
  int port = out.mServicePort;
  if (settings.GetIntEx("Announce Server Port", port) && port > 0 && port <= 65535)
    out.mServicePort = uint16_t(port);
  settings.GetStringEx("Server Name", out.mName);
  settings.GetStringEx("Server Description", out.mDescription);
  settings.GetStringEx("Server Address", out.mAddress);
  settings.GetIntEx("Port", out.mPort);
  settings.GetIntEx("Max Users", out.mMaxUsers);
  // The service and its own server on one machine: talk over loopback.
  if (!out.mServiceAddress.empty() && out.mServiceAddress == out.mAddress)
    out.mServiceAddress = "127.0.0.1";
  std::string key;
  settings.GetStringEx("Announce Server Key", key);
  // Tested before the key, so a server that is deliberately unlisted gets the plain log line and
  // no key error.
  if (out.mServiceAddress.empty())
  {
    LOG_INFO(kUnlistedLine);
    return -1;
  }
  if (!AnnounceProtocol::ParsePublicKey(key, out.mServiceKey))
  {
    LOG_ERROR("Announce Server Key is missing or damaged");
    return -1;
  }
  return 0;
}

// The budget is four fifths of the service's limit in whole numbers: a limit of 50 allows 40
// messages per window.
Announce::Announce(Network& network, AnnounceUsers& users, const AnnounceSettings& settings,
                               bool singlePlayer)
    : mNetwork(network)
    , mUsers(users)
    , mSettings(settings)
    , mState(singlePlayer ? eSinglePlayer : eConnecting)
    , mConfigured(!settings.mServiceAddress.empty() && IsValidPeerPublicKey(settings.mServiceKey))
    , mRetrySeconds(settings.mKeepAliveSeconds)
    , mMessageBudget(AnnounceProtocol::ServerMessageLimit(settings.mMaxUsers) * 4 / 5)
{
}

Announce::~Announce()
{
  mPunchthrough.reset();
  if (mConnection == nullptr)
    return;
  mConnection->mDisconnect = {};
  mConnection->mReceive = {};
}

void Announce::Connect()
{
  if (mState == eSinglePlayer)
    return;
  if (IsUnlisted())
  {
    mState = eFailed;
    return;
  }
  // Reported as a failed attempt, but Calc returns early for an unconfigured client, so no retry
  // follows.
  if (!mConfigured)
  {
    ConnectFailed();
    return;
  }
  mNetwork.ConnectTo(mSettings.mServiceAddress, mSettings.mServicePort,
                     Callback<void(NetConnection*)>::Bind<&Announce::Success>(this),
                     Callback<void()>::Bind<&Announce::ConnectFailed>(this), &mSettings.mServiceKey);
}

// A failed first attempt is logged and keeps the initial delay; each failed retry doubles it. With
// the defaults the waits run 10, 20, 40, 80, 80 seconds. The inner max keeps a cap below the
// keep-alive interval from shortening the wait.
void Announce::ConnectFailed()
{
  if (mState == eConnecting)
    LOG_ERROR("Could not connect to Announce server");
  else
    mRetrySeconds = std::min(mRetrySeconds * 2.0f, std::max(mSettings.mMaxRetrySeconds, mSettings.mKeepAliveSeconds));
  mState = eFailed;
}

void Announce::Success(NetConnection* connection)
{
  // Must be set before SendRegister, which sends over mConnection.
  mConnection = connection;
  mPunchthrough = std::make_unique<NatPunchthroughClient>(*mNetwork.GetPeer(), connection->mGuid);
  connection->mDisconnect = Callback<void(int)>::Bind<&Announce::Disconnect>(this);
  connection->mReceive = Callback<int(PacketData&)>::Bind<&Announce::Receive>(this);
  SendRegister();
  mState = eVerifying;
  mRetrySeconds = mSettings.mKeepAliveSeconds;
  LOG_DETAIL("Connected to Announce server");
}

// Drops everything tied to the old connection: the next one starts with an unused budget, and
// queued checks are not carried over because VerdictsLost ends their logins. The failed state
// makes Calc reconnect.
void Announce::Disconnect(int)
{
  mPunchthrough.reset();
  LOG_DETAIL("Lost connection to Announce server");
  mConnection = nullptr;
  mState = eFailed;
  mQueued.clear();
  mSentMs.clear();
  mUsers.VerdictsLost();
}

void Announce::Calc(float stepSeconds)
{
  if (mState == eSinglePlayer || !mConfigured)
    return;
  SendQueued();
  mTimer += stepSeconds;
  float interval = mState == eFailed ? mRetrySeconds : mSettings.mKeepAliveSeconds;
  if (mTimer <= interval)
    return;
  if (mState == eFailed)
  {
    // Set before Connect, so a failure reported during that call is not overwritten and counts as
    // a retry.
    mState = eReconnecting;
    Connect();
  }
  else
    SendKeepAlive();
  mTimer = 0.0f;
}

void Announce::SendRegister()
{
  AnnounceProtocol::Register message;
  message.mName = mSettings.mName;
  message.mDescription = mSettings.mDescription;
  message.mAddress = mSettings.mAddress;
  message.mGuid = mNetwork.GetPeer()->GetMyGuid();
  message.mPort = mSettings.mPort;
  message.mUserCount = int32_t(mUsers.InGameUserNames().size());
  message.mMaxUsers = mSettings.mMaxUsers;
  message.mPublicKey = mSettings.mServerKey;
  PacketData packet;
  AnnounceProtocol::WriteRegister(packet, message);
  SendToService(packet);
}

// A keep-alive that finds the limit reached waits for the next interval.
void Announce::SendKeepAlive()
{
  if (!mConnection || !WithinLimit())
    return;
  PacketData packet;
  AnnounceProtocol::WriteKeepAlive(packet, {mUsers.InGameUserNames()});
  SendToService(packet);
}

bool Announce::SendVerifyLogin(const AnnounceProtocol::VerifyLogin& request)
{
  if (!mConnection)
    return false;
  // Joins the back of the queue even when there is budget left, so it cannot overtake older
  // requests. True means accepted, not yet sent.
  mQueued.push_back(request);
  SendQueued();
  return true;
}

void Announce::SendQueued()
{
  while (mConnection != nullptr && !mQueued.empty() && WithinLimit())
  {
    AnnounceProtocol::VerifyLogin request = std::move(mQueued.front());
    mQueued.pop_front();
    // Checked just before sending, so a login that no longer waits uses none of the budget.
    if (!mUsers.AwaitsVerdict(request.mAccountId, request.mSerial))
      continue;
    PacketData packet;
    AnnounceProtocol::WriteVerifyLogin(packet, request);
    SendToService(packet);
  }
}

void Announce::SendToService(PacketData& message)
{
  // Counts registration too, although that is sent without asking WithinLimit first.
  mSentMs.push_back(Peer::GetTimeMs());
  message.Send(mConnection, 3, 1, 0);
}

bool Announce::WithinLimit()
{
  uint32_t now = Peer::GetTimeMs();
  // Unsigned subtraction stays right when the clock wraps: a send at 4294967196 seen at time 100
  // is 200 ms old and stays counted.
  while (!mSentMs.empty() && now - mSentMs.front() >= kLimitWindowMs)
    mSentMs.pop_front();
  return mSentMs.size() < mMessageBudget;
}

int Announce::Receive(PacketData& message)
{
  int32_t type = message.GetInt();
  if (message.IsBad())
  {
    LOG_WARNING("Announce message without a type");
    return 0;
  }
  // An unreachable port changes only the state; the connection stays open and keep-alives
  // continue. An unreadable verdict changes nothing, and other message types are ignored.
  if (type == AnnounceProtocol::ePortVerdict)
  {
    bool reached = false;
    if (AnnounceProtocol::ReadPortVerdict(message, reached) == 0)
      mState = reached ? eConnected : ePortUnreachable;
  }
  else if (type == AnnounceProtocol::eLoginVerdict)
  {
    AnnounceProtocol::LoginVerdict verdict;
    if (AnnounceProtocol::ReadLoginVerdict(message, verdict) == 0 &&
        !mUsers.LoginVerdict(verdict.mAccountId, verdict.mSerial, verdict.mValid, verdict.mName))
      LOG_ERROR("User not found");
  }
  return 0;
}
