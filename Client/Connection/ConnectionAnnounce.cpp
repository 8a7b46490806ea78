// The announce-service client of Connection: the secure connection to the service, the login or
// account request, the service's answers and server list, and the NAT punchthrough that opens a
// route to a listed server.
#include "Client/Connection/Connection.h"

#include "Client/Console/Console.h"
#include "Client/FrontEnd/Login.h"
#include "Client/State/ClientState.h"
#include "Client/Windows/AccountMenu.h"
#include "Platform/Peer/NatPunchthroughClient.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

namespace
{
constexpr float kAnnounceLostDisplayTime = 20.0f;

// The front end's entry of a listed server.
ServerListEntry ListEntry(AnnounceProtocol::ServerListEntry&& listed)
{
  // The strings are moved out, so the listed record is used up afterwards. Fields not assigned
  // here keep their initial values; mPing is filled in later by OnServerPing.
  ServerListEntry entry;
  entry.mAddress = std::move(listed.mAddress);
  entry.mPort = static_cast<uint16_t>(listed.mPort);
  entry.mSameNetwork = listed.mSameNetwork;
  entry.mPublicKey = listed.mPublicKey;
  entry.mGuid = listed.mGuid;
  entry.mServerNumber = listed.mServerNumber;
  entry.mName = std::move(listed.mName);
  entry.mDescription = std::move(listed.mDescription);
  entry.mUsers = listed.mUserCount;
  entry.mMaxUsers = listed.mMaxUsers;
  entry.mVersion = listed.mVersion;
  return entry;
}
} // namespace

bool Connection::ConnectToAnnounce()
{
  // There is room for one announce connection, so the old one goes before the settings are even
  // checked. A bad setting therefore leaves the client without any.
  CloseAnnounce();
  std::string address = gClientSettings->GetString("Announce Server Address");
  int port = gClientSettings->GetInt("Announce Server Port");
  PeerPublicKey key{};
  std::string problem;
  // The checks stop at the first problem, so only one is logged per attempt. Port 0 is refused
  // here, though Initialize accepts it for the client's own port.
  if (address.empty())
    problem = "Announce Server Address is empty";
  else if (port <= 0 || port > 65535)
    problem = "Announce Server Port " + std::to_string(port) + " is no port number";
  else if (!AnnounceProtocol::ParsePublicKey(gClientSettings->GetString("Announce Server Key"), key))
    problem = "Announce Server Key is missing or damaged";
  if (!problem.empty())
  {
    LOG_ERROR(problem);
    // A bad setting takes the same path as a failed attempt, so the front end has a single failure
    // to handle.
    AnnounceConnectFailed();
    return true;
  }
  return mNetwork.ConnectTo(address, static_cast<uint16_t>(port),
                            Callback<void(NetConnection*)>::Bind<&Connection::AnnounceConnected>(this),
                            Callback<void()>::Bind<&Connection::AnnounceConnectFailed>(this), &key) < 0;
}

void Connection::AnnounceConnected(NetConnection* connection)
{
  // Set before the request below, because SendToAnnounce drops messages while mAnnounce is null.
  mAnnounce = connection;
  connection->mDisconnect = Callback<void(int)>::Bind<&Connection::AnnounceDisconnected>(this);
  connection->mReceive = Callback<int(PacketData&)>::Bind<&Connection::ReceiveAnnounce>(this);
  mNatClient = std::make_unique<NatPunchthroughClient>(*mNetwork.GetPeer(), connection->mGuid);
  Login::LoginState state = gLogin->mState;
  // Only a login or an account creation in progress sends a request. In other states the
  // connection simply stays open for the server list and NAT punchthrough.
  if (state != Login::eLoggingIn && state != Login::eCreatingAccount)
    return;
  PacketData request;
  AnnounceProtocol::WriteClientLogin(request, {state == Login::eCreatingAccount, gLogin->mUserName, gLogin->mPasswordHash});
  SendToAnnounce(std::move(request));
  gLogin->OnRequestSent();
}

void Connection::AnnounceConnectFailed()
{
  gLogin->OnAnnounceConnectFailed();
}

int Connection::ReceiveAnnounce(PacketData& message)
{
  // The type comes first as an integer, and the rest is read according to it. The result is 0 for
  // each message, dropped ones included.
  int32_t type = message.GetInt();
  if (message.IsBad())
  {
    LOG_WARNING("Dropped an announce message too short for its type");
    return 0;
  }
  switch (type)
  {
  case AnnounceProtocol::eServerListEntry:
  {
    AnnounceProtocol::ServerListEntry listed;
    // Each message carries one server, added as it arrives; eServerListDone then reports the end
    // of the list. An entry that cannot be read is left out and the others stay.
    if (AnnounceProtocol::ReadServerListEntry(message, listed) == 0)
      gLogin->AddServer(ListEntry(std::move(listed)));
    break;
  }
  case AnnounceProtocol::eServerListDone:
    gLogin->OnServerListDone();
    break;
  case AnnounceProtocol::eLoginAnswer:
    ReceiveLoginAnswer(message);
    break;
  case AnnounceProtocol::eClearServerList:
    gLogin->ClearServerList();
    break;
  case AnnounceProtocol::eAnnounceText:
  {
    std::string text;
    if (AnnounceProtocol::ReadText(message, text) == 0)
      gConsole->AddItem(text);
    break;
  }
  default:
    LOG_WARNING("Dropped an announce message of unknown type " + std::to_string(type));
    break;
  }
  return 0;
}

// After any answer but an acceptance the service closes the connection: that passes quietly.
void Connection::ReceiveLoginAnswer(PacketData& message)
{
  // An answer counts only while one is awaited, so a stray or repeated one cannot change the
  // login.
  if (gLogin->mState != Login::eAwaitingAnswer)
  {
    LOG_WARNING("Dropped a login answer of the announce service that came unasked");
    return;
  }
  AnnounceProtocol::LoginAnswer answer = AnnounceProtocol::eLoginAccepted;
  AnnounceProtocol::AccountValues account;
  // The read is tested before the answer is looked at, because answer starts out as eLoginAccepted
  // and a message cut short must not pass for an acceptance.
  if (AnnounceProtocol::ReadLoginAnswer(message, answer, account) < 0)
  {
    LOG_WARNING("Dropped a login answer of the announce service too short for its values");
    gLogin->OnUnknownAnswer(answer);
  }
  else if (answer == AnnounceProtocol::eLoginAccepted)
  {
    gLogin->OnLoginAccepted(account);
    return;
  }
  else if (answer == AnnounceProtocol::eInvalidUsername || answer == AnnounceProtocol::eInvalidPassword)
    gLogin->OnLoginRejected(answer == AnnounceProtocol::eInvalidPassword);
  else
    gLogin->OnUnknownAnswer(answer);
  // Swapping the callback sends the coming close to AnnounceClosed, which skips the console line
  // and the login's disconnect handling. An accepted login has returned above and keeps
  // AnnounceDisconnected. The pointer is tested because the login calls above could have led to
  // CloseAnnounce, which clears it.
  if (mAnnounce != nullptr)
    mAnnounce->mDisconnect = Callback<void(int)>::Bind<&Connection::AnnounceClosed>(this);
}

void Connection::AnnounceDisconnected(int reason)
{
  // The NAT client and its listener go before the login hears of the loss, so OpenNat already
  // refuses if it is called from there. AnnounceClosed repeats both resets, which then change
  // nothing.
  mNatClient.reset();
  mNatPunchthrough = {};
  gLogin->OnAnnounceDisconnected();
  gConsole->AddLongItem("%ff0000ffDisconnected from announce server", kAnnounceLostDisplayTime, false);
  AnnounceClosed(reason);
}

void Connection::AnnounceClosed(int)
{
  // A lost connection, a quiet close by the service and CloseAnnounce all end here, so state tied
  // to the announce connection should be released here.
  mNatClient.reset();
  mNatPunchthrough = {};
  mAnnounce = nullptr;
  if (gAccountMenu != nullptr)
    gAccountMenu->Close();
}

void Connection::CloseAnnounce()
{
  if (mAnnounce == nullptr)
    return;
  // The network deletes the connection at once and calls none of its callbacks.
  mNatClient.reset();
  // False makes this a silent close, where LeaveServer passes true.
  mNetwork.CloseConnection(mAnnounce, false);
  // Run by hand, since no callback will clear mAnnounce or close the account window.
  AnnounceClosed(0);
}

bool Connection::SendToAnnounce(PacketData message)
{
  if (mAnnounce == nullptr)
  {
    LOG_WARNING("Not connected to the announce service: a message to it is dropped");
    return false;
  }
  message.Send(mAnnounce);
  // True means the message was handed to the network, not that it arrived.
  return true;
}

void Connection::RequestServerList()
{
  PacketData request;
  AnnounceProtocol::WriteType(request, AnnounceProtocol::eServerListRequest);
  // The result is ignored: without a connection, the log line from SendToAnnounce is the only sign
  // that no list will come.
  SendToAnnounce(std::move(request));
}

bool Connection::OpenNat(PeerGuid target)
{
  // The NAT client lives as long as the announce connection, so its absence stands for a missing
  // connection.
  if (mNatClient == nullptr)
  {
    LOG_WARNING("Not connected to the announce service: no route to the server can be opened");
    return false;
  }
  return mNatClient->OpenNat(target);
}

void Connection::OnNatResult(int success, const PeerPacket&, PeerGuid)
{
  // A copy is called because the listener may replace or clear mNatPunchthrough, for instance
  // through CloseAnnounce, while it is still running. The target is not passed on, so the listener
  // has to know which request the result belongs to.
  Callback<void(bool)> report = mNatPunchthrough;
  if (report.IsSet() == 0)
    report(success != 0);
}
