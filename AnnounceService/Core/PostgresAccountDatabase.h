#pragma once
// The accounts in a PostgreSQL database that several instances of the service share. The service
// creates and migrates the schema itself (one instance at a time, under an advisory lock); a
// schema newer than this service knows is refused. A name's uniqueness without regard to letter
// case is one unique index, so it holds across instances. Each statement is bounded in time
// (kStatementTimeoutMs, connecting kConnectTimeoutS); while the database cannot be reached every
// call fails at once, the outage and the recovery are logged once each, and the connection is
// tried again at most every kRetryMs.

#include "AnnounceService/Core/AccountDatabase.h"

#include <chrono>
#include <initializer_list>
#include <memory>

struct pg_conn;
struct pg_result;

class PostgresAccountDatabase : public AccountDatabase
{
public:
  static constexpr int kConnectTimeoutS = 2;
  static constexpr int kStatementTimeoutMs = 3000;
  static constexpr int kRetryMs = 1000;
  static constexpr int kSchemaVersion = 1;

  ~PostgresAccountDatabase() override;

  // Connects with the libpq connection string (the password, when not empty, is given apart so
  // it never has to be written there) and makes the schema; null with an error logged.
  static std::unique_ptr<PostgresAccountDatabase> Open(const std::string& connection, const std::string& password);

  Outcome Insert(Account& account, const Bytes& salt, const Bytes& hash) override;
  Outcome FindByName(const std::string& name, Credentials& found) override;
  Outcome FindById(int32_t id, Account& found) override;
  Outcome UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash) override;
  Outcome UpdateEmail(int32_t id, const std::string& email) override;

private:
  struct Value;
  struct ResultDeleter
  {
    void operator()(pg_result* result) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  explicit PostgresAccountDatabase(pg_conn* connection) : mConnection(connection) {}
  int Prepare();
  int MakeSchema();
  // True when the connection is up, made again when it was lost and its retry is due.
  bool Reachable();
  // The statement's result when it succeeded (its error logged otherwise). A statement that
  // changes nothing when run twice is run again once at once when the connection had dropped.
  Result Run(const char* sql, std::initializer_list<Value> values, bool repeatable, Outcome& outcome);
  Outcome Changed(const char* sql, std::initializer_list<Value> values);

  pg_conn* mConnection;
  bool mLost = false;
  std::chrono::steady_clock::time_point mLastTry;
};
