#pragma once
// The server list that instances of the announce service share over one PostgreSQL database.
// Each registration is a row with an expiry that the server's keep-alives renew (kExpirySeconds,
// three of the server's keep-alive intervals), so a server whose instance went away drops off
// every instance's list once its row expires; a server that leaves, or whose instance stops,
// is removed at once. The row's number is the server number of join tokens, unique across
// instances. A NAT punchthrough towards a server connected to another instance is passed to all
// instances as a notification; the one that holds the server's connection tells it. Every
// statement binds its values. One thread owns a list.

#include "AnnounceService/Core/PostgresConnection.h"
#include "Platform/Peer/PeerTypes.h"
#include "Shared/Announce/AnnounceProtocol.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PostgresServerList
{
public:
  static constexpr int kExpirySeconds = 30;
  // A list read from the database serves the logins and list requests of this long: clients
  // asking for it cannot load the database, and another instance's change shows within it.
  static constexpr int kListFreshMs = 500;

  // A listed server and the host its connection to the service came from.
  struct Listed
  {
    AnnounceProtocol::ServerListEntry mEntry;
    uint32_t mConnectionHost = 0;
  };
  // A punchthrough asked at one instance for a server connected to another.
  struct Introduction
  {
    PeerGuid mTarget = 0;
    PeerGuid mAsker = 0;
    SystemAddress mAskerAddress;
    uint64_t mNonce = 0;
  };

  // Connects (see PostgresConnection::Open) and listens for introductions; null with an error logged.
  static std::unique_ptr<PostgresServerList> Open(const std::string& connection, const std::string& password);

  // Lists the server; its number, or none when the database failed (logged). A server already
  // listed with the same peer (registering again) is listed once.
  std::optional<int32_t> Add(const AnnounceProtocol::Register& registration, const std::string& listedAddress,
                             PeerGuid peer, const SystemAddress& connection);
  void Renew(int32_t number, int32_t userCount);
  void Remove(int32_t number);
  // The servers whose rows have not expired, in order of registration, as read at most
  // kListFreshMs ago and since this instance last listed or removed a server; none when the
  // database failed.
  std::optional<std::vector<Listed>> List();
  // Where a listed server's connection to its instance comes from, for a punchthrough to it.
  std::optional<SystemAddress> FindConnection(PeerGuid peer);
  // Passes the introduction to every instance; false when the database failed.
  bool PassOn(const Introduction& introduction);
  // The introductions passed on since the last call (from any instance, this one included).
  std::vector<Introduction> TakeIntroductions();
  // Drops rows long expired.
  void Sweep();

  static std::string Payload(const Introduction& introduction);
  // The introduction in a notification's payload; none (logged) when it is malformed.
  static std::optional<Introduction> ReadPayload(const std::string& payload);

private:
  explicit PostgresServerList(std::unique_ptr<PostgresConnection> connection)
      : mConnection(std::move(connection))
  {
  }

  std::unique_ptr<PostgresConnection> mConnection;
  std::optional<std::vector<Listed>> mList;
  std::chrono::steady_clock::time_point mListRead;
};
