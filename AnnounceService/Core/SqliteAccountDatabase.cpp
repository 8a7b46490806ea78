/*
 * Stores accounts in a single SQLite table through one connection that the object owns. Open
 * creates the file and the table, and the other calls then each prepare a short-lived Statement,
 * bind its values, step it once and turn the result into an Outcome. The updates share Changed,
 * which tells a missing account from a failure. Insert ends by reading its row back through
 * FindById, so the caller sees what was stored.
 */
#include "AnnounceService/Core/SqliteAccountDatabase.h"

#include "Shared/Foundation/ErrorLog.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Bytes = AccountDatabase::Bytes;

// A prepared statement that finalizes itself.
class Statement
{
public:
  // When preparing fails the pointer stays null: Step then reports SQLITE_ERROR and finalizing
  // null does nothing, so callers handle it like a failed step.
  Statement(sqlite3* database, const char* sql)
  {
    if (sqlite3_prepare_v2(database, sql, -1, &mStatement, nullptr) != SQLITE_OK)
    {
      LOG_ERROR(std::string("Account store statement failed: ") + sqlite3_errmsg(database));
      mStatement = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(mStatement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, const std::string& text)
  {
    // SQLITE_TRANSIENT makes SQLite copy the value, so the caller's string may go away before
    // Step. Parameters are numbered from 1, result columns from 0.
    sqlite3_bind_text(mStatement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, const Bytes& bytes)
  {
    sqlite3_bind_blob(mStatement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, int32_t value) { sqlite3_bind_int(mStatement, index, value); }
  int Step() { return mStatement ? sqlite3_step(mStatement) : SQLITE_ERROR; }
  int32_t Int(int column) const { return sqlite3_column_int(mStatement, column); }
  double Double(int column) const { return sqlite3_column_double(mStatement, column); }
  std::string Text(int column) const
  {
    const unsigned char* text = sqlite3_column_text(mStatement, column);
    // The byte count is asked for after the text, because fetching the text may convert the value
    // and change its length. Passing the length keeps embedded zero bytes.
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(mStatement, column)))
                : std::string();
  }
  Bytes Blob(int column) const
  {
    auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(mStatement, column));
    // SQLite returns null for a blob of length zero, which becomes an empty Bytes.
    return bytes ? Bytes(bytes, bytes + sqlite3_column_bytes(mStatement, column)) : Bytes();
  }

private:
  sqlite3_stmt* mStatement = nullptr;
};

// Expects id, number, name and play_time as the first four columns, in that order. A query may add
// more after them, as FindByName does with salt and hash.
void ReadAccount(const Statement& row, Account& account)
{
  account.mId = row.Int(0);
  account.mNumber = row.Int(1);
  account.mName = row.Text(2);
  account.mPlayTime = row.Double(3);
}
} // namespace

SqliteAccountDatabase::~SqliteAccountDatabase()
{
  // sqlite3_close refuses while statements are open. The ones here are locals of the methods,
  // finalized before those return.
  sqlite3_close(mDatabase);
}

std::unique_ptr<SqliteAccountDatabase> SqliteAccountDatabase::Open(const std::string& path)
{
  // Create the file owner-only before SQLite opens it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The descriptor was needed just to create the file with mode 0600. Without O_TRUNC an existing
  // file keeps its contents, and its mode as well.
  if (fd >= 0)
    ::close(fd);
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
  {
    LOG_ERROR("Could not open the account store " + path);
    // SQLite usually hands out a handle even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(handle);
    return nullptr;
  }
  // The object owns the handle from here on, so the return after a failed CREATE TABLE closes it.
  std::unique_ptr<SqliteAccountDatabase> database(new SqliteAccountDatabase(handle));
  // NOCASE on the column governs both the UNIQUE rule and the comparison in FindByName: "Anna" and
  // "anna" are one account. It folds ASCII letters only. AUTOINCREMENT keeps the id of a deleted
  // account from being given out again.
  if (database->Execute("CREATE TABLE IF NOT EXISTS accounts ("
                        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "name TEXT NOT NULL UNIQUE COLLATE NOCASE, "
                        "number INTEGER NOT NULL, "
                        "salt BLOB NOT NULL, "
                        "hash BLOB NOT NULL, "
                        "email TEXT NOT NULL DEFAULT '', "
                        "play_time REAL NOT NULL DEFAULT 0)") < 0)
    return nullptr;
  return database;
}

int SqliteAccountDatabase::Execute(const char* sql)
{
  char* message = nullptr;
  if (sqlite3_exec(mDatabase, sql, nullptr, nullptr, &message) != SQLITE_OK)
  {
    LOG_ERROR(std::string("Account store failed: ") + (message ? message : "unknown error"));
    // The message is allocated by SQLite, so it has to go back through sqlite3_free.
    sqlite3_free(message);
    return -1;
  }
  return 0;
}

AccountDatabase::Outcome SqliteAccountDatabase::Insert(Account& account, const Bytes& salt, const Bytes& hash)
{
  Statement insert(mDatabase, "INSERT INTO accounts (name, number, salt, hash) VALUES (?1, ?2, ?3, ?4)");
  insert.Bind(1, account.mName);
  insert.Bind(2, account.mNumber);
  insert.Bind(3, salt);
  insert.Bind(4, hash);
  int result = insert.Step();
  // The UNIQUE rule itself detects a taken name. Looking the name up beforehand would leave a gap
  // in which another writer could take it.
  if (result == SQLITE_CONSTRAINT)
    return Outcome::eNameTaken;
  if (result != SQLITE_DONE)
  {
    LOG_ERROR(std::string("Could not store a new account: ") + sqlite3_errmsg(mDatabase));
    return Outcome::eFailed;
  }
  // The row id belongs to this connection's latest insert, so no other insert may come between.
  // Reading back fills in the new id and the play time's default of 0.
  return FindById(int32_t(sqlite3_last_insert_rowid(mDatabase)), account);
}

AccountDatabase::Outcome SqliteAccountDatabase::FindByName(const std::string& name, Credentials& found)
{
  Statement select(mDatabase, "SELECT id, number, name, play_time, salt, hash FROM accounts WHERE name = ?1");
  select.Bind(1, name);
  if (select.Step() != SQLITE_ROW)
    return Outcome::eNotFound;
  // The name is returned as it was registered, which may differ in case from the one asked for.
  ReadAccount(select, found.mAccount);
  found.mSalt = select.Blob(4);
  found.mHash = select.Blob(5);
  return Outcome::eDone;
}

AccountDatabase::Outcome SqliteAccountDatabase::FindById(int32_t id, Account& found)
{
  Statement select(mDatabase, "SELECT id, number, name, play_time FROM accounts WHERE id = ?1");
  select.Bind(1, id);
  if (select.Step() != SQLITE_ROW)
    return Outcome::eNotFound;
  ReadAccount(select, found);
  return Outcome::eDone;
}

AccountDatabase::Outcome SqliteAccountDatabase::UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash)
{
  Statement update(mDatabase, "UPDATE accounts SET salt = ?1, hash = ?2 WHERE id = ?3");
  update.Bind(1, salt);
  update.Bind(2, hash);
  update.Bind(3, id);
  // Changed runs while the statement still exists and directly after its step, as sqlite3_changes
  // speaks of the connection's latest change.
  return Changed(update.Step());
}

AccountDatabase::Outcome SqliteAccountDatabase::UpdateEmail(int32_t id, const std::string& email)
{
  Statement update(mDatabase, "UPDATE accounts SET email = ?1 WHERE id = ?2");
  update.Bind(1, email);
  update.Bind(2, id);
  return Changed(update.Step());
}

AccountDatabase::Outcome SqliteAccountDatabase::Changed(int stepResult) const
{
  if (stepResult != SQLITE_DONE)
    return Outcome::eFailed;
  // The id is the primary key, so the count is 0 or 1. SQLite counts a matched row even when the
  // new values equal the old ones, so storing the same email again is still eDone.
  return sqlite3_changes(mDatabase) == 1 ? Outcome::eDone : Outcome::eNotFound;
}
