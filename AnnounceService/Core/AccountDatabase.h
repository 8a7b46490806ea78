#pragma once
// Where the announce service keeps its accounts: rows of name, account number, salt, password
// hash, e-mail address and play time. A database only stores and finds rows; hashing, salts and
// account numbers are AccountStore's. A name is unique without regard to letter case. Every
// statement binds its values; no outside text becomes part of SQL. Each change is one
// transaction: a failed one leaves nothing behind. One thread owns a database.

#include <cstdint>
#include <string>
#include <vector>

struct Account
{
  int32_t mId = 0;
  int32_t mNumber = 0;
  std::string mName;
  double mPlayTime = 0.0;
};

class AccountDatabase
{
public:
  using Bytes = std::vector<uint8_t>;

  enum class Outcome
  {
    eDone,
    eNameTaken,
    eNotFound,
    eFailed, // the database could not be reached or refused the statement (logged)
  };

  // An account with what its password is checked against.
  struct Credentials
  {
    Account mAccount;
    Bytes mSalt;
    Bytes mHash;
  };

  virtual ~AccountDatabase() = default;

  // A new row; its id in account.mId. eNameTaken when the name exists in any case.
  virtual Outcome Insert(Account& account, const Bytes& salt, const Bytes& hash) = 0;
  virtual Outcome FindByName(const std::string& name, Credentials& found) = 0;
  virtual Outcome FindById(int32_t id, Account& found) = 0;
  virtual Outcome UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash) = 0;
  virtual Outcome UpdateEmail(int32_t id, const std::string& email) = 0;
};
