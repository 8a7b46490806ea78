/*
 * Wraps one libpq connection with time limits, reconnecting and schema setup. Open connects,
 * applies the session settings through Prepare and brings the schema up to date before it hands
 * the object out. From then on Run sends the statements and asks Reachable first, which holds the
 * outage state (mLost, mLastTry) and repeats Prepare after a reconnect. Changed builds on Run, and
 * the PostgresColumns helpers read the text results. TakeNotifications polls the same connection
 * for messages on the channel set by Listen.
 */
#include "AnnounceService/Core/PostgresConnection.h"

#include "Shared/Foundation/ErrorLog.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The SQLSTATE that Run turns into eNameTaken instead of logging it as an error.
constexpr const char* kUniqueViolation = "23505";

std::string ErrorOf(pg_conn* connection)
{
  std::string message = PQerrorMessage(connection);
  // libpq ends its messages with a newline, which would break up the log line.
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message;
}

// What each schema version adds to the one before; the last is kSchemaVersion.
constexpr const char* kSchemaSteps[] = {
  "CREATE TABLE accounts ("
  "id SERIAL PRIMARY KEY, "
  "name TEXT NOT NULL, "
  "number INTEGER NOT NULL, "
  "salt BYTEA NOT NULL, "
  "hash BYTEA NOT NULL, "
  "email TEXT NOT NULL DEFAULT '', "
  "play_time DOUBLE PRECISION NOT NULL DEFAULT 0);"
  "CREATE UNIQUE INDEX accounts_name ON accounts (lower(name));",

  "CREATE TABLE servers ("
  "number SERIAL PRIMARY KEY, "
  "peer_guid BIGINT NOT NULL, "
  "listed_guid BIGINT NOT NULL, "
  "name TEXT NOT NULL, "
  "description TEXT NOT NULL, "
  "address TEXT NOT NULL, "
  "port INTEGER NOT NULL, "
  "connection_host BIGINT NOT NULL, "
  "connection_port INTEGER NOT NULL, "
  "user_count INTEGER NOT NULL, "
  "max_users INTEGER NOT NULL, "
  "public_key BYTEA NOT NULL, "
  "expires TIMESTAMPTZ NOT NULL);"
  "CREATE INDEX servers_peer_guid ON servers (peer_guid);"
  "CREATE TABLE login_failures (key BYTEA NOT NULL, host BIGINT NOT NULL, at TIMESTAMPTZ NOT NULL);"
  "CREATE INDEX login_failures_key ON login_failures (key, at);",
};
// MakeSchema indexes the steps up to kSchemaVersion, so a new step and a higher version have to
// come together.
static_assert(std::size(kSchemaSteps) == PostgresConnection::kSchemaVersion);
} // namespace

void PostgresConnection::ResultDeleter::operator()(pg_result* result) const
{
  PQclear(result);
}

PostgresConnection::~PostgresConnection()
{
  PQfinish(mConnection);
}

std::unique_ptr<PostgresConnection> PostgresConnection::Open(const std::string& connection, const std::string& password,
                                                             const std::string& what)
{
  // Later keywords win: the connection string may set its own time limit, never a password
  // that would override the one given apart.
  std::string timeout = std::to_string(kConnectTimeoutS);
  std::vector<const char*> keys = {"connect_timeout", "dbname"};
  std::vector<const char*> values = {timeout.c_str(), connection.c_str()};
  // Without a password here, libpq falls back on its other sources, such as the connection string.
  if (!password.empty())
  {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  // libpq finds the end of both arrays by a null keyword.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 1 makes libpq expand dbname as a whole connection string. The object owns the handle
  // from here on, even a failed one, so each early return closes it through the destructor.
  std::unique_ptr<PostgresConnection> database(new PostgresConnection(PQconnectdbParams(keys.data(), values.data(), 1)));
  database->mWhat = what;
  // The server's notices ("already exists, skipping" while making the schema) are no news.
  PQsetNoticeProcessor(database->mConnection, [](void*, const char*) {}, nullptr);
  if (PQstatus(database->mConnection) != CONNECTION_OK)
  {
    LOG_ERROR("Could not connect to the " + what + ": " + ErrorOf(database->mConnection));
    return nullptr;
  }
  // Prepare comes first, so that its statement timeout also limits the wait for the schema lock.
  if (database->Prepare() < 0 || database->MakeSchema() < 0)
    return nullptr;
  return database;
}

const char* PostgresConnection::DatabaseName() const
{
  return PQdb(mConnection);
}

int PostgresConnection::Prepare()
{
  // These settings belong to the session and are gone after a reconnect, which is why Reachable
  // calls this again. The channel is part of the SQL text, as LISTEN takes no bound values.
  std::string sql = "SET statement_timeout = " + std::to_string(kStatementTimeoutMs);
  if (!mChannel.empty())
    sql += "; LISTEN " + mChannel;
  Result result(PQexec(mConnection, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
  {
    LOG_ERROR("The " + mWhat + " refused its settings: " + ErrorOf(mConnection));
    return -1;
  }
  return 0;
}

int PostgresConnection::Listen(const std::string& channel)
{
  // Stored before the attempt, so that later reconnects subscribe to it too.
  mChannel = channel;
  return Prepare();
}

// Instances that start together make the schema one after the other.
int PostgresConnection::MakeSchema()
{
  // The lock lasts until the transaction ends, so a second instance waits here and then reads the
  // version the first one wrote. PQexec returns the result of the last statement, the SELECT.
  Result begin(PQexec(mConnection, "BEGIN; SELECT pg_advisory_xact_lock(27900);"
                                   "CREATE TABLE IF NOT EXISTS announce_schema (version INTEGER NOT NULL);"
                                   "SELECT version FROM announce_schema"));
  if (PQresultStatus(begin.get()) != PGRES_TUPLES_OK)
  {
    LOG_ERROR("Could not read the " + mWhat + "'s schema: " + ErrorOf(mConnection));
    Result rollback(PQexec(mConnection, "ROLLBACK"));
    return -1;
  }
  // No row means a new database, which counts as version 0.
  int version = PQntuples(begin.get()) > 0 ? std::atoi(PQgetvalue(begin.get(), 0, 0)) : 0;
  std::string steps;
  if (version > kSchemaVersion)
    LOG_ERROR("The " + mWhat + " has schema version " + std::to_string(version) + ", newer than this service knows (" +
              std::to_string(kSchemaVersion) + "); it is left as it is");
  else if (version < kSchemaVersion)
  {
    // Step i leads from version i to i + 1: at version 1 only kSchemaSteps[1] runs and the row is
    // updated to 2, while at version 0 both steps run and the row is inserted.
    for (int step = version; step < kSchemaVersion; ++step)
      steps += kSchemaSteps[step];
    steps += version == 0 ? "INSERT INTO announce_schema VALUES (" : "UPDATE announce_schema SET version = (";
    steps += std::to_string(kSchemaVersion) + ");";
  }
  // Steps, version and COMMIT go out together in the open transaction, so a failing step leaves
  // neither tables nor a new version behind.
  std::string end = steps + (version > kSchemaVersion ? "ROLLBACK" : "COMMIT");
  Result done(PQexec(mConnection, end.c_str()));
  if (PQresultStatus(done.get()) != PGRES_COMMAND_OK)
  {
    LOG_ERROR("Could not make the " + mWhat + "'s schema: " + ErrorOf(mConnection));
    Result rollback(PQexec(mConnection, "ROLLBACK"));
    return -1;
  }
  return version > kSchemaVersion ? -1 : 0;
}

bool PostgresConnection::Reachable()
{
  // An open connection is not enough: mLost stays set when the reconnect worked but Prepare
  // failed, and then the session lacks its settings.
  if (PQstatus(mConnection) == CONNECTION_OK && !mLost)
    return true;
  auto now = std::chrono::steady_clock::now();
  // The first call after a loss skips this check and reconnects at once. If that fails, a call 400
  // ms later returns false immediately, and one after kRetryMs tries again.
  if (mLost && now - mLastTry < std::chrono::milliseconds(kRetryMs))
    return false;
  mLastTry = now;
  // Logged before PQreset, which replaces the error message, and only on the change to lost, so an
  // outage gives one line.
  if (!mLost)
    LOG_ERROR("Lost the " + mWhat + ": " + ErrorOf(mConnection) +
              (mChannel.empty() ? "; logins are refused until it is back" : ""));
  mLost = true;
  PQreset(mConnection);
  if (PQstatus(mConnection) != CONNECTION_OK || Prepare() < 0)
    return false;
  mLost = false;
  LOG_INFO("The " + mWhat + " is back");
  return true;
}

PostgresConnection::Result PostgresConnection::Run(const char* sql, std::initializer_list<Value> values, bool repeatable,
                                                   Outcome& outcome)
{
  std::vector<const char*> data;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Value& value : values)
  {
    // Only pointers are stored; the values belong to the caller's list, which lives until Run
    // returns. The lengths matter for binary values, which may contain zero bytes.
    data.push_back(value.mData.data());
    lengths.push_back(int(value.mData.size()));
    formats.push_back(value.mBinary ? 1 : 0);
  }
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    // Set anew for each attempt, so that the failing exits below need not set it.
    outcome = Outcome::eFailed;
    if (!Reachable())
      return nullptr;
    // No parameter types are given, so the server infers them from the statement and its casts.
    // The last 0 asks for text results, which the column helpers expect.
    Result result(PQexecParams(mConnection, sql, int(data.size()), nullptr, data.data(), lengths.data(),
                               formats.data(), 0));
    ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
    {
      outcome = Outcome::eDone;
      return result;
    }
    // Null when the failure carries no SQLSTATE, as can happen when the connection breaks.
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (state && std::strcmp(state, kUniqueViolation) == 0)
    {
      outcome = Outcome::eNameTaken;
      return nullptr;
    }
    // The server answered and refused, so sending the same statement again would not help.
    if (PQstatus(mConnection) == CONNECTION_OK)
    {
      LOG_ERROR("The " + mWhat + " refused a statement: " + ErrorOf(mConnection));
      return nullptr;
    }
    // The connection dropped: Reachable logs it and connects again.
    if (!repeatable)
      break;
  }
  // Reached when the connection dropped during the last attempt. The outcome stays eFailed even if
  // this reconnects, and the statement may still have taken effect; the next one finds the
  // connection ready.
  Reachable();
  return nullptr;
}

PostgresConnection::Outcome PostgresConnection::Changed(const char* sql, std::initializer_list<Value> values)
{
  Outcome outcome;
  // Passed as repeatable, so after a dropped connection the statement may be sent a second time.
  Result result = Run(sql, values, true, outcome);
  if (outcome != Outcome::eDone)
    return outcome;
  // libpq gives the number of affected rows as text, hence the comparison with "0".
  return std::strcmp(PQcmdTuples(result.get()), "0") != 0 ? Outcome::eDone : Outcome::eNotFound;
}

std::vector<std::string> PostgresConnection::TakeNotifications()
{
  std::vector<std::string> payloads;
  // Polled every frame: only statements, which come far less often, try to connect again.
  if (mLost || PQstatus(mConnection) != CONNECTION_OK)
    return payloads;
  // Takes in what has already arrived without waiting for more; 0 means trouble with the
  // connection.
  if (PQconsumeInput(mConnection) == 0)
  {
    Reachable();
    return payloads;
  }
  while (PGnotify* notification = PQnotifies(mConnection))
  {
    // The payload is copied before the notification, which libpq allocated, is freed.
    payloads.emplace_back(notification->extra);
    PQfreemem(notification);
  }
  return payloads;
}

namespace PostgresColumns
{
int64_t Integer(const pg_result* result, int row, int column)
{
  // An SQL NULL reads as an empty string and so becomes 0, like any text without leading digits.
  return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

double Real(const pg_result* result, int row, int column)
{
  return std::strtod(PQgetvalue(result, row, column), nullptr);
}

std::string Text(const pg_result* result, int row, int column)
{
  return PQgetvalue(result, row, column);
}

AccountDatabase::Bytes Bytes(const pg_result* result, int row, int column)
{
  size_t size = 0;
  // Undoes the text form of BYTEA into a buffer that libpq allocates. The size comes separately
  // because the data may contain zero bytes; a failed conversion gives an empty result.
  unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column)), &size);
  if (!bytes)
    return {};
  AccountDatabase::Bytes out(bytes, bytes + size);
  PQfreemem(bytes);
  return out;
}

int Rows(const pg_result* result)
{
  return PQntuples(result);
}
} // namespace PostgresColumns
