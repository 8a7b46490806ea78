#include "AnnounceService/Core/AccountStore.h"

#include "Shared/Foundation/ErrorLog.h"

#include <botan/auto_rng.h>
#include <botan/mem_ops.h>
#include <botan/pbkdf.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;
constexpr size_t kIterations = 10000;

using Bytes = std::vector<uint8_t>;

// The stored hash of a text, as the service keeps what clients send.
Bytes Pbkdf2(const std::string& text, const Bytes& salt)
{
  Bytes out(kHashSize);
  auto pbkdf = Botan::PBKDF::create_or_throw("PBKDF2(SHA-256)");
  pbkdf->pbkdf_iterations(out.data(), out.size(), text, salt.data(), salt.size(), kIterations);
  return out;
}

std::string WithCase(std::string text, int (*convert)(int))
{
  std::transform(text.begin(), text.end(), text.begin(), [convert](unsigned char c) { return char(convert(c)); });
  return text;
}

// A client's password hash is hexadecimal text, which means the same in either letter case: it
// is stored as the hash of its upper-case form, as the game's client writes it.
Bytes HashPassword(const std::string& passwordHash, const Bytes& salt)
{
  return Pbkdf2(WithCase(passwordHash, std::toupper), salt);
}

bool SameHash(const Bytes& stored, const Bytes& computed)
{
  return stored.size() == computed.size() && Botan::constant_time_compare(stored.data(), computed.data(), computed.size());
}

// Accounts made before the case was settled may hold the hash of the lower-case form.
bool MatchesStoredHash(const std::string& passwordHash, const Bytes& salt, const Bytes& stored)
{
  std::string upper = WithCase(passwordHash, std::toupper);
  if (SameHash(stored, Pbkdf2(upper, salt)))
    return true;
  std::string lower = WithCase(passwordHash, std::tolower);
  return lower != upper && SameHash(stored, Pbkdf2(lower, salt));
}

Bytes RandomBytes(size_t count)
{
  Botan::AutoSeeded_RNG rng;
  Bytes out(count);
  rng.randomize(out.data(), out.size());
  return out;
}

// A prepared statement that finalizes itself.
class Statement
{
public:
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

  bool IsValid() const { return mStatement != nullptr; }
  void Bind(int index, const std::string& text)
  {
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
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(mStatement, column)))
                : std::string();
  }
  Bytes Blob(int column) const
  {
    auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(mStatement, column));
    return bytes ? Bytes(bytes, bytes + sqlite3_column_bytes(mStatement, column)) : Bytes();
  }

private:
  sqlite3_stmt* mStatement = nullptr;
};

void ReadAccount(const Statement& row, Account& account)
{
  account.mId = row.Int(0);
  account.mNumber = row.Int(1);
  account.mName = row.Text(2);
  account.mPlayTime = row.Double(3);
}
} // namespace

AccountStore::~AccountStore()
{
  sqlite3_close(mDatabase);
}

int AccountStore::Open(const std::string& path)
{
  // Create the file owner-only before SQLite opens it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0)
    ::close(fd);
  if (sqlite3_open_v2(path.c_str(), &mDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
  {
    LOG_ERROR("Could not open the account store " + path);
    sqlite3_close(mDatabase);
    mDatabase = nullptr;
    return -1;
  }
  return Execute("CREATE TABLE IF NOT EXISTS accounts ("
                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "name TEXT NOT NULL UNIQUE COLLATE NOCASE, "
                 "number INTEGER NOT NULL, "
                 "salt BLOB NOT NULL, "
                 "hash BLOB NOT NULL, "
                 "email TEXT NOT NULL DEFAULT '', "
                 "play_time REAL NOT NULL DEFAULT 0)");
}

int AccountStore::Execute(const char* sql)
{
  char* message = nullptr;
  if (sqlite3_exec(mDatabase, sql, nullptr, nullptr, &message) != SQLITE_OK)
  {
    LOG_ERROR(std::string("Account store failed: ") + (message ? message : "unknown error"));
    sqlite3_free(message);
    return -1;
  }
  return 0;
}

AccountStore::Result AccountStore::Create(const std::string& name, const std::string& passwordHash,
                                          Account& account)
{
  if (!mDatabase)
    return eStoreFailed;
  Bytes salt = RandomBytes(kSaltSize);
  Bytes number = RandomBytes(4);
  Statement insert(mDatabase, "INSERT INTO accounts (name, number, salt, hash) VALUES (?1, ?2, ?3, ?4)");
  insert.Bind(1, name);
  insert.Bind(2, int32_t(uint32_t(number[0]) | uint32_t(number[1]) << 8 | uint32_t(number[2]) << 16 |
                         uint32_t(number[3] & 0x7F) << 24));
  insert.Bind(3, salt);
  insert.Bind(4, HashPassword(passwordHash, salt));
  int result = insert.Step();
  if (result == SQLITE_CONSTRAINT)
    return eNameTaken;
  if (result != SQLITE_DONE)
  {
    LOG_ERROR(std::string("Could not store a new account: ") + sqlite3_errmsg(mDatabase));
    return eStoreFailed;
  }
  std::optional<Account> created = Find(int32_t(sqlite3_last_insert_rowid(mDatabase)));
  if (!created)
    return eStoreFailed;
  account = *created;
  return eOk;
}

AccountStore::Result AccountStore::Check(const std::string& name, const std::string& passwordHash,
                                         Account& account)
{
  if (!mDatabase)
    return eStoreFailed;
  Statement select(mDatabase, "SELECT id, number, name, play_time, salt, hash FROM accounts WHERE name = ?1");
  select.Bind(1, name);
  if (select.Step() != SQLITE_ROW)
    return eNoSuchAccount;
  if (!MatchesStoredHash(passwordHash, select.Blob(4), select.Blob(5)))
    return eWrongPassword;
  ReadAccount(select, account);
  return eOk;
}

AccountStore::Result AccountStore::SetPassword(int32_t id, const std::string& passwordHash)
{
  if (!mDatabase)
    return eStoreFailed;
  Bytes salt = RandomBytes(kSaltSize);
  Statement update(mDatabase, "UPDATE accounts SET salt = ?1, hash = ?2 WHERE id = ?3");
  update.Bind(1, salt);
  update.Bind(2, HashPassword(passwordHash, salt));
  update.Bind(3, id);
  if (update.Step() != SQLITE_DONE)
    return eStoreFailed;
  return sqlite3_changes(mDatabase) == 1 ? eOk : eNoSuchAccount;
}

AccountStore::Result AccountStore::SetEmail(int32_t id, const std::string& email)
{
  if (!mDatabase)
    return eStoreFailed;
  Statement update(mDatabase, "UPDATE accounts SET email = ?1 WHERE id = ?2");
  update.Bind(1, email);
  update.Bind(2, id);
  if (update.Step() != SQLITE_DONE)
    return eStoreFailed;
  return sqlite3_changes(mDatabase) == 1 ? eOk : eNoSuchAccount;
}

std::optional<Account> AccountStore::Find(int32_t id)
{
  if (!mDatabase)
    return std::nullopt;
  Statement select(mDatabase, "SELECT id, number, name, play_time FROM accounts WHERE id = ?1");
  select.Bind(1, id);
  if (select.Step() != SQLITE_ROW)
    return std::nullopt;
  Account account;
  ReadAccount(select, account);
  return account;
}
