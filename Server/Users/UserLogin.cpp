// The login of User: the login message, its refusals and the verdict.
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/GameLoginConstant.h"
#include "Shared/Network/NetConnection.h"

#include <algorithm>
#include <arpa/inet.h>

namespace
{
// The addresses a client on the server's own machine connects from.
bool IsLocalAddress(const NetConnection* connection)
{
  if (connection == nullptr)
    return false;
  uint32_t host = ntohl(connection->mAddress.mHost);
  return host == INADDR_LOOPBACK || host == INADDR_ANY;
}
} // namespace

void User::ReceivePacketInit(PacketData& message)
{
  InitPacket init;
  InitDecode reach = DecodeInit(message, init);
  if (reach == InitDecode::eShortConstant)
  {
    LOG_DETAIL("User rejected due to lack of clientloginBytes");
    SendVersionReject();
    return;
  }
  if (!std::equal(kGameLoginConstant.begin(), kGameLoginConstant.end(), init.mLoginConstant))
  {
    LOG_DETAIL("User rejected due to init authorization failure");
    SendVersionReject();
    return;
  }
  // A login cut after the identifier gets no answer; the connection waits for a whole one.
  if (reach == InitDecode::eCutAfterConstant)
    return;
  // Names are the announce service's account names, whatever the login; the name is not logged.
  if (init.mName.size() > AnnounceProtocol::kMaxNameLength)
  {
    LOG_DETAIL("User rejected for a name longer than " + std::to_string(AnnounceProtocol::kMaxNameLength) +
               " characters");
    RejectAndKick(UserMessages::eAuthorizationFailure);
    return;
  }
  mName = init.mName;
  if (init.mVersion != kProtocolVersion)
  {
    LOG_DETAIL("User '" + mName + "' rejected for outdated client version: " + std::to_string(init.mVersion));
    SendVersionReject();
    return;
  }
  if (reach == InitDecode::eCutAfterVersion)
    return;
  mAccountId = init.mAccountId;
  if (mAccountId == -1)
    LoginSinglePlayer();
  else
    LoginMultiplayer(init, reach == InitDecode::eComplete);
}

// Only the client that started a single-player server may play on it: it connects from this
// machine, and its socket belongs to the program that started the server.
void User::LoginSinglePlayer()
{
  if (mName.empty())
    mName = "Player";
  if (!GameRules::Instance().mSinglePlayer)
  {
    LOG_DETAIL("User '" + mName + "' rejected for single player to multiplayer server");
    RejectAndKick(UserMessages::eSinglePlayerClient);
    return;
  }
  if (IsLocalAddress(mConnection))
  {
    if (mManager.IsSinglePlayerClient(*mConnection))
    {
      LoginResult(true);
      return;
    }
    LOG_WARNING("Single-player login from a program on this machine that did not start the server");
  }
  LOG_DETAIL("User '" + mName + "' rejected for wrong host to single player server");
  RejectAndKick(UserMessages::eNotLocalSinglePlayer);
}

void User::LoginMultiplayer(const InitPacket& init, bool complete)
{
  if (GameRules::Instance().mSinglePlayer)
  {
    LOG_DETAIL("User '" + mName + "' rejected for multiplayer to single player server");
    RejectAndKick(UserMessages::eMultiplayerClient);
    return;
  }
  if (!complete)
    return;
  mDownloadBandwidth = init.mDownloadBandwidth;
  mUploadBandwidth = init.mUploadBandwidth;
  mMapBandwidth = std::min(mMapBandwidth, 0.8f * static_cast<float>(mDownloadBandwidth));
  if (mManager.VerifyLogin(*this, init.mToken) == 0)
  {
    LOG_DETAIL("User attempting login as: " + mName);
    return;
  }
  LOG_DETAIL("Announce connection invalid");
  Kick();
}

void User::LoginVerified(bool valid, const std::string& accountName)
{
  if (valid && AnnounceProtocol::SameName(accountName, mName))
    mName = accountName;
  LoginResult(valid);
}

void User::LoginResult(bool verified)
{
  UserMessages::LoginRejectReason reason = UserMessages::eAuthorizationFailure;
  bool accept = false;
  if (verified)
  {
    User* playing = mManager.FindUserById(mAccountId);
    if (playing != nullptr && playing->mConnection != nullptr && mConnection != nullptr &&
        playing->mConnection->mGuid != mConnection->mGuid)
      reason = UserMessages::eAlreadyLoggedIn;
    else
    {
      // The same program logs in again: its old connection is a ghost.
      if (playing != nullptr)
      {
        LOG_DETAIL("Ghosting user: " + playing->mName);
        playing->Kick();
      }
      accept = true;
    }
  }
  bool full = static_cast<int64_t>(mManager.GetUserCount()) >= mManager.ReadMaxUsers();
  if (accept && !full)
  {
    mManager.LoginAccepted(this);
    LOG_DETAIL("User successfully login as: " + mName);
    mLoggedIn = true;
    Send(UserMessages::LoginAccepted());
    return;
  }
  if (full)
    reason = UserMessages::eServerFull;
  LOG_DETAIL((reason == UserMessages::eAlreadyLoggedIn ? "User attempted 2nd login as: " : "User failed login as: ") +
             mName);
  RejectAndKick(reason);
}

void User::SendVersionReject()
{
  RejectAndKick(UserMessages::eVersionMismatch);
}

void User::RejectAndKick(UserMessages::LoginRejectReason reason)
{
  Send(UserMessages::LoginRejected(reason));
  Kick();
}
