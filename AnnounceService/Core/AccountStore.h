#pragma once
// The announce service's accounts, kept in an AccountDatabase: an SQLite file by default, or
// one shared database for several instances of the service. A name is unique without regard to
// letter case. The service never stores the password hash a client sends, only a PBKDF2-SHA256
// hash of it under a random salt. One thread owns a store.

#include "AnnounceService/Core/AccountDatabase.h"

#include <memory>
#include <optional>
#include <string>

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

  // Opens (creating when missing, readable by the owner only) an SQLite file; -1 with an error logged.
  int Open(const std::string& path);
  // Keeps the accounts in this database from now on; -1 when there is none.
  int Open(std::unique_ptr<AccountDatabase> database);
  // A new account with a random account number; eNameTaken when the name exists in any case.
  Result Create(const std::string& name, const std::string& passwordHash, Account& account);
  // The account of that name (any case) when the hash matches what was stored.
  Result Check(const std::string& name, const std::string& passwordHash, Account& account);
  Result SetPassword(int32_t id, const std::string& passwordHash);
  Result SetEmail(int32_t id, const std::string& email);
  std::optional<Account> Find(int32_t id);

private:
  std::unique_ptr<AccountDatabase> mDatabase;
};
