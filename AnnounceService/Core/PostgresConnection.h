#pragma once
// One connection to the PostgreSQL database that instances of the announce service share. It
// makes and migrates the service's schema (one instance at a time, under an advisory lock); a
// schema newer than this service knows is refused. Each statement binds its values and is
// bounded in time (kStatementTimeoutMs, connecting kConnectTimeoutS); while the database cannot
// be reached every statement fails at once, the outage and the recovery are logged once each,
// and the connection is tried again at most every kRetryMs. A connection may listen on one
// channel for notifications from the other instances; listening resumes after a reconnect.
// One thread owns a connection.

#include "AnnounceService/Core/AccountDatabase.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

class PostgresConnection
{
public:
  static constexpr int kConnectTimeoutS = 2;
  static constexpr int kStatementTimeoutMs = 3000;
  static constexpr int kRetryMs = 1000;
  static constexpr int kSchemaVersion = 2;

  using Outcome = AccountDatabase::Outcome;
  using Bytes = AccountDatabase::Bytes;

  // A value bound to a statement: text, or bytes sent as they are.
  struct Value
  {
    Value(std::string text) : mData(std::move(text)) {}
    Value(const char* text) : mData(text) {}
    Value(int32_t number) : mData(std::to_string(number)) {}
    Value(int64_t number) : mData(std::to_string(number)) {}
    Value(const Bytes& bytes) : mData(bytes.begin(), bytes.end()), mBinary(true) {}
    std::string mData;
    bool mBinary = false;
  };
  struct ResultDeleter
  {
    void operator()(pg_result* result) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Connects with the libpq connection string (the password, when not empty, is given apart so
  // it never has to be written there) and makes the schema; what (in the log) uses it. Null with
  // an error logged.
  static std::unique_ptr<PostgresConnection> Open(const std::string& connection, const std::string& password,
                                                  const std::string& what);

  // The statement's result when it succeeded (its error logged otherwise); eNameTaken when it
  // broke a unique index. A statement that changes nothing when run twice is run again once at
  // once when the connection had dropped.
  Result Run(const char* sql, std::initializer_list<Value> values, bool repeatable, Outcome& outcome);
  // Runs the statement; eNotFound when it changed no row.
  Outcome Changed(const char* sql, std::initializer_list<Value> values);

  // Listens on the channel (a fixed name of the service's own) from now on; -1 with an error logged.
  int Listen(const std::string& channel);
  // The payloads of the notifications that have arrived, oldest first; none while the database is
  // away (the next statement connects again and listening resumes).
  std::vector<std::string> TakeNotifications();

  const char* DatabaseName() const;

private:
  explicit PostgresConnection(pg_conn* connection) : mConnection(connection) {}
  int Prepare();
  int MakeSchema();
  // True when the connection is up, made again when it was lost and its retry is due.
  bool Reachable();

  pg_conn* mConnection;
  std::string mWhat;
  std::string mChannel;
  bool mLost = false;
  std::chrono::steady_clock::time_point mLastTry;
};

// Column helpers for the rows a statement returned.
namespace PostgresColumns
{
int64_t Integer(const pg_result* result, int row, int column);
double Real(const pg_result* result, int row, int column);
std::string Text(const pg_result* result, int row, int column);
AccountDatabase::Bytes Bytes(const pg_result* result, int row, int column);
int Rows(const pg_result* result);
} // namespace PostgresColumns
