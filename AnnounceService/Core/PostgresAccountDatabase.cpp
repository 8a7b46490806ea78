/*
 * Keeps accounts as rows of one PostgreSQL table, each operation being a single statement with
 * bound values. Statements go through the one PostgresConnection the object owns, which also
 * handles time limits, reconnecting and error logs, so the methods here only pass its outcome on
 * and copy columns out. A lookup that succeeds but returns no row becomes eNotFound.
 */
#include "AnnounceService/Core/PostgresAccountDatabase.h"

#include "Shared/Foundation/ErrorLog.h"

namespace
{
// Columns id, number, name, play_time of the first row.
void ReadAccount(const pg_result* result, Account& account)
{
  // The caller must have made sure that row 0 exists. Statements that end here have to list these
  // four columns first and in this order.
  account.mId = int32_t(PostgresColumns::Integer(result, 0, 0));
  account.mNumber = int32_t(PostgresColumns::Integer(result, 0, 1));
  account.mName = PostgresColumns::Text(result, 0, 2);
  account.mPlayTime = PostgresColumns::Real(result, 0, 3);
}
} // namespace

std::unique_ptr<PostgresAccountDatabase> PostgresAccountDatabase::Open(const std::string& connection,
                                                                       const std::string& password)
{
  std::unique_ptr<PostgresConnection> opened = PostgresConnection::Open(connection, password, "account database");
  if (!opened)
    return nullptr;
  LOG_INFO("Accounts kept in the PostgreSQL database " + std::string(opened->DatabaseName()));
  return std::unique_ptr<PostgresAccountDatabase>(new PostgresAccountDatabase(std::move(opened)));
}

AccountDatabase::Outcome PostgresAccountDatabase::Insert(Account& account, const Bytes& salt, const Bytes& hash)
{
  Outcome outcome;
  // Not repeatable: if the connection dropped after the row was stored, a second run would meet
  // that row and report the name as taken. RETURNING hands back the id and the play_time default
  // that the database filled in.
  PostgresConnection::Result result =
      mConnection->Run("INSERT INTO accounts (name, number, salt, hash) VALUES ($1, $2::integer, $3, $4) "
                       "RETURNING id, number, name, play_time",
                       {account.mName, account.mNumber, salt, hash}, false, outcome);
  if (outcome == Outcome::eDone)
    ReadAccount(result.get(), account);
  return outcome;
}

AccountDatabase::Outcome PostgresAccountDatabase::FindByName(const std::string& name, Credentials& found)
{
  Outcome outcome;
  // The condition uses the same lower(name) as the unique index, so at most one row matches. Salt
  // and hash come after the four columns of ReadAccount, as columns 4 and 5.
  PostgresConnection::Result result = mConnection->Run(
      "SELECT id, number, name, play_time, salt, hash FROM accounts WHERE lower(name) = lower($1)", {name}, true,
      outcome);
  if (outcome != Outcome::eDone)
    return outcome;
  if (PostgresColumns::Rows(result.get()) == 0)
    return Outcome::eNotFound;
  ReadAccount(result.get(), found.mAccount);
  found.mSalt = PostgresColumns::Bytes(result.get(), 0, 4);
  found.mHash = PostgresColumns::Bytes(result.get(), 0, 5);
  return Outcome::eDone;
}

AccountDatabase::Outcome PostgresAccountDatabase::FindById(int32_t id, Account& found)
{
  Outcome outcome;
  PostgresConnection::Result result =
      mConnection->Run("SELECT id, number, name, play_time FROM accounts WHERE id = $1::integer", {id}, true, outcome);
  if (outcome != Outcome::eDone)
    return outcome;
  if (PostgresColumns::Rows(result.get()) == 0)
    return Outcome::eNotFound;
  ReadAccount(result.get(), found);
  return Outcome::eDone;
}

AccountDatabase::Outcome PostgresAccountDatabase::UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash)
{
  // Salt and hash change in one statement, so no reader sees a new salt with an old hash.
  return mConnection->Changed("UPDATE accounts SET salt = $1, hash = $2 WHERE id = $3::integer", {salt, hash, id});
}

AccountDatabase::Outcome PostgresAccountDatabase::UpdateEmail(int32_t id, const std::string& email)
{
  // An UPDATE counts the rows it matched even if the value stays the same, so eNotFound means that
  // no account has this id.
  return mConnection->Changed("UPDATE accounts SET email = $1 WHERE id = $2::integer", {email, id});
}
