/*
 * Keeps the shared servers table in step with this instance's servers and reads it back as the
 * list for clients, with the database's clock deciding what has expired. Add puts in a row and
 * returns the number by which Renew and Remove find it later. List answers from the copy in mList
 * for a short while; Add and Remove drop that copy, so this instance sees its own changes at once.
 * Introductions travel beside the table: PassOn sends one as text on the channel Open listens to,
 * and TakeIntroductions parses what has arrived.
 */
#include "AnnounceService/Core/PostgresServerList.h"

#include "Shared/Foundation/ErrorLog.h"

#include <charconv>
#include <cstring>

namespace
{
// Open listens on this name and PassOn notifies on it, so both must use the same text. It is in
// lower case because PostgreSQL folds an unquoted LISTEN name but takes the name given to
// pg_notify literally.
constexpr const char* kChannel = "announce_punchthrough";

// A bigint is signed, so a guid with its top bit set is stored as a negative number; List's cast
// back to PeerGuid restores the same bits. Lookups must convert the same way to match.
int64_t Stored(PeerGuid guid)
{
  return int64_t(guid);
}

// One unsigned decimal field of a payload, after a space unless it is the first; false when
// there is none or it is out of range.
template <typename T>
bool ReadField(const char*& at, const char* begin, const char* end, T& value)
{
  // The separator is consumed here, before the number. In "12 34" the first call stops at the
  // space, and the second steps over it and reads 34.
  if (at != begin && (at == end || *at++ != ' '))
    return false;
  // from_chars skips no blanks and checks the range of T, so a doubled space or a port of 70000
  // fails.
  auto [next, error] = std::from_chars(at, end, value);
  if (error != std::errc() || next == at)
    return false;
  at = next;
  return true;
}
} // namespace

std::unique_ptr<PostgresServerList> PostgresServerList::Open(const std::string& connection, const std::string& password)
{
  std::unique_ptr<PostgresConnection> opened = PostgresConnection::Open(connection, password, "server list database");
  // Without the subscription this instance would miss punchthroughs for its servers, so a failed
  // LISTEN fails the whole opening.
  if (!opened || opened->Listen(kChannel) < 0)
    return nullptr;
  LOG_INFO("Server list shared in the PostgreSQL database " + std::string(opened->DatabaseName()));
  return std::unique_ptr<PostgresServerList>(new PostgresServerList(std::move(opened)));
}

std::optional<int32_t> PostgresServerList::Add(const AnnounceProtocol::Register& registration,
                                               const std::string& listedAddress, PeerGuid peer,
                                               const SystemAddress& connection)
{
  AccountDatabase::Bytes key(registration.mPublicKey.begin(), registration.mPublicKey.end());
  std::string expiry = std::to_string(kExpirySeconds);
  PostgresConnection::Outcome outcome;
  // Deleting the peer's earlier row and inserting the new one is a single statement, so a failure
  // cannot leave the server without either. The host goes in as bigint because an unsigned 32-bit
  // value can exceed PostgreSQL's integer.
  PostgresConnection::Result result = mConnection->Run(
      "WITH earlier AS (DELETE FROM servers WHERE peer_guid = $1::bigint) "
      "INSERT INTO servers (peer_guid, listed_guid, name, description, address, port, connection_host, "
      "connection_port, user_count, max_users, public_key, expires) VALUES ($1::bigint, $2::bigint, $3, $4, $5, "
      "$6::integer, $7::bigint, $8::integer, $9::integer, $10::integer, $11, now() + make_interval(secs => "
      "$12::integer)) RETURNING number",
      {Stored(peer), Stored(registration.mGuid), registration.mName, registration.mDescription, listedAddress,
       registration.mPort, int64_t(connection.mHost), int32_t(connection.mPort), registration.mUserCount,
       registration.mMaxUsers, key, expiry},
      false, outcome);
  if (outcome != PostgresConnection::Outcome::eDone)
    return std::nullopt;
  mList.reset();
  return int32_t(PostgresColumns::Integer(result.get(), 0, 0));
}

void PostgresServerList::Renew(int32_t number, int32_t userCount)
{
  // The row is matched by number alone, even after it has expired: a keep-alive 40 seconds late
  // still finds it, if not yet swept, and lists it again under the same number. The cached list
  // stays, so a new user count may show up to kListFreshMs late.
  if (mConnection->Changed("UPDATE servers SET user_count = $1::integer, expires = now() + make_interval(secs => "
                           "$2::integer) WHERE number = $3::integer",
                           {userCount, int32_t(kExpirySeconds), number}) == PostgresConnection::Outcome::eNotFound)
    LOG_WARNING("The shared listing of server " + std::to_string(number) + " is gone; it is listed again when it registers again");
}

void PostgresServerList::Remove(int32_t number)
{
  mList.reset();
  mConnection->Changed("DELETE FROM servers WHERE number = $1::integer", {number});
}

std::optional<std::vector<PostgresServerList::Listed>> PostgresServerList::List()
{
  auto now = std::chrono::steady_clock::now();
  // An empty list is cached as well, since mList then holds a value with no entries.
  if (mList && now - mListRead < std::chrono::milliseconds(kListFreshMs))
    return mList;
  // Dropped before the query, so after a failure the next call asks the database again instead of
  // serving old rows.
  mList.reset();
  PostgresConnection::Outcome outcome;
  PostgresConnection::Result result =
      mConnection->Run("SELECT number, listed_guid, name, description, address, port, connection_host, user_count, "
                       "max_users, public_key FROM servers WHERE expires > now() ORDER BY number",
                       {}, true, outcome);
  if (outcome != PostgresConnection::Outcome::eDone)
    return std::nullopt;
  using namespace PostgresColumns;
  // The column numbers below follow the order of the SELECT above; change both together.
  std::vector<Listed> list(size_t(Rows(result.get())));
  for (int row = 0; row < int(list.size()); ++row)
  {
    AnnounceProtocol::ServerListEntry& entry = list[size_t(row)].mEntry;
    entry.mServerNumber = int32_t(Integer(result.get(), row, 0));
    entry.mGuid = PeerGuid(Integer(result.get(), row, 1));
    entry.mName = Text(result.get(), row, 2);
    entry.mDescription = Text(result.get(), row, 3);
    entry.mAddress = Text(result.get(), row, 4);
    entry.mPort = int32_t(Integer(result.get(), row, 5));
    list[size_t(row)].mConnectionHost = uint32_t(Integer(result.get(), row, 6));
    entry.mUserCount = int32_t(Integer(result.get(), row, 7));
    entry.mMaxUsers = int32_t(Integer(result.get(), row, 8));
    // The version is not a column: entries carry the one this service was built with.
    entry.mVersion = AnnounceProtocol::kVersion;
    AccountDatabase::Bytes key = Bytes(result.get(), row, 9);
    // The key array has a fixed size, so a stored key of another length is not copied.
    if (key.size() == entry.mPublicKey.size())
      std::memcpy(entry.mPublicKey.data(), key.data(), key.size());
  }
  mList = std::move(list);
  // The age counts from before the query was sent, so a slow query cannot make the rows seem
  // fresher than they are.
  mListRead = now;
  return mList;
}

std::optional<SystemAddress> PostgresServerList::FindConnection(PeerGuid peer)
{
  PostgresConnection::Outcome outcome;
  // Should a peer have several live rows, the highest number, its latest registration, wins.
  PostgresConnection::Result result = mConnection->Run(
      "SELECT connection_host, connection_port FROM servers WHERE peer_guid = $1::bigint AND expires > now() "
      "ORDER BY number DESC LIMIT 1",
      {Stored(peer)}, true, outcome);
  if (outcome != PostgresConnection::Outcome::eDone || PostgresColumns::Rows(result.get()) == 0)
    return std::nullopt;
  SystemAddress address;
  address.mHost = uint32_t(PostgresColumns::Integer(result.get(), 0, 0));
  address.mPort = uint16_t(PostgresColumns::Integer(result.get(), 0, 1));
  return address;
}

bool PostgresServerList::PassOn(const Introduction& introduction)
{
  PostgresConnection::Outcome outcome;
  mConnection->Run("SELECT pg_notify($1, $2)", {kChannel, Payload(introduction)}, false, outcome);
  return outcome == PostgresConnection::Outcome::eDone;
}

std::vector<PostgresServerList::Introduction> PostgresServerList::TakeIntroductions()
{
  std::vector<Introduction> introductions;
  // Malformed payloads are logged by ReadPayload and skipped, so one bad notification does not
  // hold up the rest.
  for (const std::string& payload : mConnection->TakeNotifications())
    if (std::optional<Introduction> introduction = ReadPayload(payload))
      introductions.push_back(*introduction);
  return introductions;
}

void PostgresServerList::Sweep()
{
  // The hour's grace is far longer than kExpirySeconds, which leaves a late Renew its row.
  mConnection->Changed("DELETE FROM servers WHERE expires < now() - interval '1 hour'", {});
}

std::string PostgresServerList::Payload(const Introduction& introduction)
{
  // The order is target, asker, host, port, nonce, as in "7 9 3000 5000 42". ReadPayload reads the
  // same order, and instances sharing a database must agree on it.
  return std::to_string(introduction.mTarget) + " " + std::to_string(introduction.mAsker) + " " +
         std::to_string(introduction.mAskerAddress.mHost) + " " + std::to_string(introduction.mAskerAddress.mPort) +
         " " + std::to_string(introduction.mNonce);
}

std::optional<PostgresServerList::Introduction> PostgresServerList::ReadPayload(const std::string& payload)
{
  Introduction introduction;
  const char* at = payload.data();
  const char* end = at + payload.size();
  const char* begin = at;
  // The fields must use up the whole payload; a sixth field or a trailing space is refused as
  // well.
  if (!ReadField(at, begin, end, introduction.mTarget) || !ReadField(at, begin, end, introduction.mAsker) ||
      !ReadField(at, begin, end, introduction.mAskerAddress.mHost) ||
      !ReadField(at, begin, end, introduction.mAskerAddress.mPort) || !ReadField(at, begin, end, introduction.mNonce) ||
      at != end)
  {
    // Whoever can use the database can notify on the channel, so the logged text is cut to 100
    // characters.
    LOG_WARNING("Ignored a malformed punchthrough notification: " + payload.substr(0, 100));
    return std::nullopt;
  }
  return introduction;
}
