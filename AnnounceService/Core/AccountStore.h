#pragma once
// The announce service's accounts, kept in one SQLite file that is created on first use.
// A name is unique without regard to letter case. The service never stores the password hash
// a client sends, only a PBKDF2-SHA256 hash of it under a random salt. Every statement binds
// its values; no outside text becomes part of SQL. One thread owns a store.

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

struct Account
{
  int32_t mId = 0;
  int32_t mNumber = 0;
  std::string mName;
  double mPlayTime = 0.0;
};

class AccountStore
{
public:
  enum Result
  {
    eOk = 0,
    eNameTaken = -1,
    eNoSuchAccount = -2,
    eWrongPassword = -3,
    eStoreFailed = -4,
  };

  AccountStore() = default;
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Opens (creating when missing, readable by the owner only) the file; -1 with an error logged.
  int Open(const std::string& path);
  // A new account with a random account number; eNameTaken when the name exists in any case.
  Result Create(const std::string& name, const std::string& passwordHash, Account& account);
  // The account of that name (any case) when the hash matches what was stored.
  Result Check(const std::string& name, const std::string& passwordHash, Account& account);
  Result SetPassword(int32_t id, const std::string& passwordHash);
  Result SetEmail(int32_t id, const std::string& email);
  std::optional<Account> Find(int32_t id);

private:
  int Execute(const char* sql);

  sqlite3* mDatabase = nullptr;
};
