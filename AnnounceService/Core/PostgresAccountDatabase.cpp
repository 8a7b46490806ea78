#include "AnnounceService/Core/PostgresAccountDatabase.h"

#include "Shared/Foundation/ErrorLog.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A value bound to a statement: text, or bytes sent as they are.
struct PostgresAccountDatabase::Value
{
  Value(std::string text) : mData(std::move(text)) {}
  Value(int32_t number) : mData(std::to_string(number)) {}
  Value(const Bytes& bytes) : mData(bytes.begin(), bytes.end()), mBinary(true) {}
  std::string mData;
  bool mBinary = false;
};

namespace
{
using Bytes = AccountDatabase::Bytes;

constexpr const char* kUniqueViolation = "23505";

std::string ErrorOf(pg_conn* connection)
{
  std::string message = PQerrorMessage(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message;
}

Bytes BytesOf(const pg_result* result, int row, int column)
{
  size_t size = 0;
  unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column)), &size);
  if (!bytes)
    return Bytes();
  Bytes out(bytes, bytes + size);
  PQfreemem(bytes);
  return out;
}

// Columns id, number, name, play_time of the first row.
void ReadAccount(const pg_result* result, Account& account)
{
  account.mId = int32_t(std::strtol(PQgetvalue(result, 0, 0), nullptr, 10));
  account.mNumber = int32_t(std::strtol(PQgetvalue(result, 0, 1), nullptr, 10));
  account.mName = PQgetvalue(result, 0, 2);
  account.mPlayTime = std::strtod(PQgetvalue(result, 0, 3), nullptr);
}

constexpr const char* kSchema = "CREATE TABLE accounts ("
                                "id SERIAL PRIMARY KEY, "
                                "name TEXT NOT NULL, "
                                "number INTEGER NOT NULL, "
                                "salt BYTEA NOT NULL, "
                                "hash BYTEA NOT NULL, "
                                "email TEXT NOT NULL DEFAULT '', "
                                "play_time DOUBLE PRECISION NOT NULL DEFAULT 0);"
                                "CREATE UNIQUE INDEX accounts_name ON accounts (lower(name));";
} // namespace

void PostgresAccountDatabase::ResultDeleter::operator()(pg_result* result) const
{
  PQclear(result);
}

PostgresAccountDatabase::~PostgresAccountDatabase()
{
  PQfinish(mConnection);
}

std::unique_ptr<PostgresAccountDatabase> PostgresAccountDatabase::Open(const std::string& connection,
                                                                       const std::string& password)
{
  // Later keywords win: the connection string may set its own time limit, never a password
  // that would override the one given apart.
  std::string timeout = std::to_string(kConnectTimeoutS);
  std::vector<const char*> keys = {"connect_timeout", "dbname"};
  std::vector<const char*> values = {timeout.c_str(), connection.c_str()};
  if (!password.empty())
  {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  std::unique_ptr<PostgresAccountDatabase> database(
      new PostgresAccountDatabase(PQconnectdbParams(keys.data(), values.data(), 1)));
  if (PQstatus(database->mConnection) != CONNECTION_OK)
  {
    LOG_ERROR("Could not connect to the account database: " + ErrorOf(database->mConnection));
    return nullptr;
  }
  if (database->Prepare() < 0 || database->MakeSchema() < 0)
    return nullptr;
  LOG_INFO("Accounts kept in the PostgreSQL database " + std::string(PQdb(database->mConnection)));
  return database;
}

int PostgresAccountDatabase::Prepare()
{
  std::string sql = "SET statement_timeout = " + std::to_string(kStatementTimeoutMs);
  Result result(PQexec(mConnection, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
  {
    LOG_ERROR("Account database refused its settings: " + ErrorOf(mConnection));
    return -1;
  }
  return 0;
}

// Instances that start together make the schema one after the other.
int PostgresAccountDatabase::MakeSchema()
{
  Result begin(PQexec(mConnection, "BEGIN; SELECT pg_advisory_xact_lock(27900);"
                                   "CREATE TABLE IF NOT EXISTS announce_schema (version INTEGER NOT NULL);"
                                   "SELECT version FROM announce_schema"));
  if (PQresultStatus(begin.get()) != PGRES_TUPLES_OK)
  {
    LOG_ERROR("Could not read the account database's schema: " + ErrorOf(mConnection));
    Result rollback(PQexec(mConnection, "ROLLBACK"));
    return -1;
  }
  int version = PQntuples(begin.get()) > 0 ? std::atoi(PQgetvalue(begin.get(), 0, 0)) : 0;
  std::string steps;
  if (version > kSchemaVersion)
    LOG_ERROR("The account database has schema version " + std::to_string(version) +
              ", newer than this service knows (" + std::to_string(kSchemaVersion) + "); it is left as it is");
  else if (version == 0)
    steps = std::string(kSchema) + "INSERT INTO announce_schema VALUES (1);";
  std::string end = steps + (version > kSchemaVersion ? "ROLLBACK" : "COMMIT");
  Result done(PQexec(mConnection, end.c_str()));
  if (PQresultStatus(done.get()) != PGRES_COMMAND_OK)
  {
    LOG_ERROR("Could not make the account database's schema: " + ErrorOf(mConnection));
    Result rollback(PQexec(mConnection, "ROLLBACK"));
    return -1;
  }
  return version > kSchemaVersion ? -1 : 0;
}

bool PostgresAccountDatabase::Reachable()
{
  if (PQstatus(mConnection) == CONNECTION_OK && !mLost)
    return true;
  auto now = std::chrono::steady_clock::now();
  if (mLost && now - mLastTry < std::chrono::milliseconds(kRetryMs))
    return false;
  mLastTry = now;
  if (!mLost)
    LOG_ERROR("Lost the account database: " + ErrorOf(mConnection) + "; logins are refused until it is back");
  mLost = true;
  PQreset(mConnection);
  if (PQstatus(mConnection) != CONNECTION_OK || Prepare() < 0)
    return false;
  mLost = false;
  LOG_INFO("The account database is back");
  return true;
}

PostgresAccountDatabase::Result PostgresAccountDatabase::Run(const char* sql, std::initializer_list<Value> values,
                                                             bool repeatable, Outcome& outcome)
{
  std::vector<const char*> data;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Value& value : values)
  {
    data.push_back(value.mData.data());
    lengths.push_back(int(value.mData.size()));
    formats.push_back(value.mBinary ? 1 : 0);
  }
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    outcome = Outcome::eFailed;
    if (!Reachable())
      return nullptr;
    Result result(PQexecParams(mConnection, sql, int(data.size()), nullptr, data.data(), lengths.data(),
                               formats.data(), 0));
    ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
    {
      outcome = Outcome::eDone;
      return result;
    }
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (state && std::strcmp(state, kUniqueViolation) == 0)
    {
      outcome = Outcome::eNameTaken;
      return nullptr;
    }
    if (PQstatus(mConnection) == CONNECTION_OK)
    {
      LOG_ERROR("Account database statement failed: " + ErrorOf(mConnection));
      return nullptr;
    }
    // The connection dropped: Reachable logs it and connects again.
    if (!repeatable)
      break;
  }
  Reachable();
  return nullptr;
}

AccountDatabase::Outcome PostgresAccountDatabase::Insert(Account& account, const Bytes& salt, const Bytes& hash)
{
  Outcome outcome;
  Result result = Run("INSERT INTO accounts (name, number, salt, hash) VALUES ($1, $2::integer, $3, $4) "
                      "RETURNING id, number, name, play_time",
                      {account.mName, account.mNumber, salt, hash}, false, outcome);
  if (outcome == Outcome::eDone)
    ReadAccount(result.get(), account);
  return outcome;
}

AccountDatabase::Outcome PostgresAccountDatabase::FindByName(const std::string& name, Credentials& found)
{
  Outcome outcome;
  Result result = Run("SELECT id, number, name, play_time, salt, hash FROM accounts WHERE lower(name) = lower($1)",
                      {name}, true, outcome);
  if (outcome != Outcome::eDone)
    return outcome;
  if (PQntuples(result.get()) == 0)
    return Outcome::eNotFound;
  ReadAccount(result.get(), found.mAccount);
  found.mSalt = BytesOf(result.get(), 0, 4);
  found.mHash = BytesOf(result.get(), 0, 5);
  return Outcome::eDone;
}

AccountDatabase::Outcome PostgresAccountDatabase::FindById(int32_t id, Account& found)
{
  Outcome outcome;
  Result result = Run("SELECT id, number, name, play_time FROM accounts WHERE id = $1::integer", {id}, true, outcome);
  if (outcome != Outcome::eDone)
    return outcome;
  if (PQntuples(result.get()) == 0)
    return Outcome::eNotFound;
  ReadAccount(result.get(), found);
  return Outcome::eDone;
}

AccountDatabase::Outcome PostgresAccountDatabase::UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash)
{
  return Changed("UPDATE accounts SET salt = $1, hash = $2 WHERE id = $3::integer", {salt, hash, id});
}

AccountDatabase::Outcome PostgresAccountDatabase::UpdateEmail(int32_t id, const std::string& email)
{
  return Changed("UPDATE accounts SET email = $1 WHERE id = $2::integer", {email, id});
}

AccountDatabase::Outcome PostgresAccountDatabase::Changed(const char* sql, std::initializer_list<Value> values)
{
  Outcome outcome;
  Result result = Run(sql, values, true, outcome);
  if (outcome != Outcome::eDone)
    return outcome;
  return std::strcmp(PQcmdTuples(result.get()), "1") == 0 ? Outcome::eDone : Outcome::eNotFound;
}
