#pragma once
// The announce-service side of a headless client: a secure connection to the service with its
// known public key, the greeting that logs in to an account (or creates it) with the hash of a
// password as the game's client derives it, the answer with the account values, and the server
// list the service sends after an accepted login. The connection stays open, as a client's does.
// It shares the client's network (one peer for both, as in the game); that network's Calc drives it.

#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Network.h"

#include <optional>
#include <string>
#include <vector>

class AnnounceLogin
{
public:
  explicit AnnounceLogin(Network& network)
      : mNetwork(network)
  {
  }
  AnnounceLogin(const AnnounceLogin&) = delete;
  AnnounceLogin& operator=(const AnnounceLogin&) = delete;

  void Start(const std::string& host, uint16_t port, const PeerPublicKey& key, const std::string& name,
             const std::string& password, bool create)
  {
    mName = name;
    mGreeting = {create, name, AnnounceProtocol::PasswordHash(name, password)};
    mNetwork.ConnectTo(host, port, Callback<void(NetConnection*)>::Bind<&AnnounceLogin::Adopt>(this),
                       Callback<void()>::Bind<&AnnounceLogin::OnFailed>(this), &key);
  }

  // Answered (or failed to connect) and, when accepted, the server list is complete.
  bool IsDone() const { return mFailed || (mAnswer && (*mAnswer != AnnounceProtocol::eLoginAccepted || mListDone)); }
  bool HasFailed() const { return mFailed; }
  std::optional<AnnounceProtocol::LoginAnswer> GetAnswer() const { return mAnswer; }
  bool IsAccepted() const { return mAnswer == AnnounceProtocol::eLoginAccepted; }
  const std::string& GetName() const { return mName; }
  const AnnounceProtocol::AccountValues& GetAccount() const { return mAccount; }
  const std::vector<AnnounceProtocol::ServerListEntry>& GetServers() const { return mServers; }
  // The listed server that announced this game port; null when none did.
  const AnnounceProtocol::ServerListEntry* FindServer(uint16_t port) const
  {
    for (const AnnounceProtocol::ServerListEntry& server : mServers)
      if (server.mPort == port)
        return &server;
    return nullptr;
  }
  bool IsConnected() const { return mConnection != nullptr; }
  // Ends the link to the service, telling it; the login's answer and list stay as they came.
  void Close()
  {
    if (mConnection != nullptr)
      mNetwork.CloseConnection(mConnection, true);
    mConnection = nullptr;
  }
  NetConnection* GetConnection() const { return mConnection; }
  // Asks for the server list again; IsDone is false until it has come.
  void RequestServerList()
  {
    mListDone = false;
    PacketData request;
    AnnounceProtocol::WriteType(request, AnnounceProtocol::eServerListRequest);
    request.Send(mConnection);
  }

private:
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&AnnounceLogin::OnReceive>(this);
    connection->mDisconnect = Callback<void(int)>::Bind<&AnnounceLogin::OnDisconnect>(this);
    PacketData greeting;
    AnnounceProtocol::WriteClientLogin(greeting, mGreeting);
    greeting.Send(connection);
  }
  int OnReceive(PacketData& message)
  {
    int32_t type = message.GetInt();
    if (type == AnnounceProtocol::eLoginAnswer)
    {
      AnnounceProtocol::LoginAnswer answer;
      AnnounceProtocol::AccountValues account;
      if (AnnounceProtocol::ReadLoginAnswer(message, answer, account) == 0)
      {
        mAnswer = answer;
        mAccount = std::move(account);
      }
    }
    else if (type == AnnounceProtocol::eClearServerList)
      mServers.clear();
    else if (type == AnnounceProtocol::eServerListEntry)
    {
      AnnounceProtocol::ServerListEntry entry;
      if (AnnounceProtocol::ReadServerListEntry(message, entry) == 0)
        mServers.push_back(std::move(entry));
    }
    else if (type == AnnounceProtocol::eServerListDone)
      mListDone = true;
    return 0;
  }
  void OnDisconnect(int)
  {
    mConnection = nullptr;
    mFailed = mFailed || !mAnswer;
  }
  void OnFailed() { mFailed = true; }

  Network& mNetwork;
  NetConnection* mConnection = nullptr;
  AnnounceProtocol::ClientLogin mGreeting;
  std::string mName;
  std::optional<AnnounceProtocol::LoginAnswer> mAnswer;
  AnnounceProtocol::AccountValues mAccount;
  std::vector<AnnounceProtocol::ServerListEntry> mServers;
  bool mListDone = false;
  bool mFailed = false;
};
