/*
 * Turns account requests into reads and writes of an AccountDatabase and translates its outcomes
 * into the store's results. Creating an account or changing a password draws a fresh salt and
 * stores it with the hash derived from it; a check finds the row by name and derives the hash
 * again from the stored salt. One of the Open calls has to succeed first: until then the
 * operations report a failed store, and Find reports no account.
 */
#include "AnnounceService/Core/AccountStore.h"

#include "AnnounceService/Core/SqliteAccountDatabase.h"

#include <botan/auto_rng.h>
#include <botan/mem_ops.h>
#include <botan/pbkdf.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace
{
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;
// Neither this count nor the hash size is handed to the database with a row, so changing either
// makes existing passwords fail their check. The salt size may change, as a check uses the stored
// salt at its own length.
constexpr size_t kIterations = 10000;

using Bytes = AccountDatabase::Bytes;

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
  // The lambda takes an unsigned char because toupper and tolower are undefined for negative
  // values, which a plain char can hold.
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
  // The sizes are compared first because the second call reads computed.size() bytes from both
  // buffers.
  return stored.size() == computed.size() && Botan::constant_time_compare(stored.data(), computed.data(), computed.size());
}

// Accounts made before the case was settled may hold the hash of the lower-case form.
bool MatchesStoredHash(const std::string& passwordHash, const Bytes& salt, const Bytes& stored)
{
  std::string upper = WithCase(passwordHash, std::toupper);
  if (SameHash(stored, Pbkdf2(upper, salt)))
    return true;
  std::string lower = WithCase(passwordHash, std::tolower);
  // Text without letters, such as "1234", is the same in both cases, so the second costly
  // derivation is skipped.
  return lower != upper && SameHash(stored, Pbkdf2(lower, salt));
}

Bytes RandomBytes(size_t count)
{
  Botan::AutoSeeded_RNG rng;
  Bytes out(count);
  rng.randomize(out.data(), out.size());
  return out;
}

int32_t RandomAccountNumber()
{
  Bytes number = RandomBytes(4);
  // Masking the top byte keeps the number from 0 to 2147483647: four bytes of 0xFF give
  // 0x7FFFFFFF.
  return int32_t(uint32_t(number[0]) | uint32_t(number[1]) << 8 | uint32_t(number[2]) << 16 |
                 uint32_t(number[3] & 0x7F) << 24);
}

AccountStore::Result Plain(AccountDatabase::Outcome outcome)
{
  switch (outcome)
  {
  case AccountDatabase::Outcome::eDone:
    return AccountStore::eOk;
  case AccountDatabase::Outcome::eNameTaken:
    return AccountStore::eNameTaken;
  case AccountDatabase::Outcome::eNotFound:
    return AccountStore::eNoSuchAccount;
  case AccountDatabase::Outcome::eFailed:
    break;
  }
  return AccountStore::eStoreFailed;
}
} // namespace

AccountStore::~AccountStore() = default;

int AccountStore::Open(const std::string& path)
{
  return Open(SqliteAccountDatabase::Open(path));
}

int AccountStore::Open(std::unique_ptr<AccountDatabase> database)
{
  mDatabase = std::move(database);
  return mDatabase ? 0 : -1;
}

AccountStore::Result AccountStore::Create(const std::string& name, const std::string& passwordHash,
                                          Account& account)
{
  if (!mDatabase)
    return eStoreFailed;
  Bytes salt = RandomBytes(kSaltSize);
  Account created;
  created.mName = name;
  created.mNumber = RandomAccountNumber();
  Result result = Plain(mDatabase->Insert(created, salt, HashPassword(passwordHash, salt)));
  if (result == eOk)
    account = created;
  // An insert looks for no existing account, so that outcome is reported as a failure of the
  // store.
  return result == eNoSuchAccount ? eStoreFailed : result;
}

AccountStore::Result AccountStore::Check(const std::string& name, const std::string& passwordHash,
                                         Account& account)
{
  if (!mDatabase)
    return eStoreFailed;
  AccountDatabase::Credentials found;
  Result result = Plain(mDatabase->FindByName(name, found));
  if (result != eOk)
    return result;
  if (!MatchesStoredHash(passwordHash, found.mSalt, found.mHash))
    return eWrongPassword;
  // The caller's account is written only after the password matched; on other results it keeps its
  // old content.
  account = found.mAccount;
  return eOk;
}

AccountStore::Result AccountStore::SetPassword(int32_t id, const std::string& passwordHash)
{
  if (!mDatabase)
    return eStoreFailed;
  Bytes salt = RandomBytes(kSaltSize);
  return Plain(mDatabase->UpdatePassword(id, salt, HashPassword(passwordHash, salt)));
}

AccountStore::Result AccountStore::SetEmail(int32_t id, const std::string& email)
{
  if (!mDatabase)
    return eStoreFailed;
  return Plain(mDatabase->UpdateEmail(id, email));
}

std::optional<Account> AccountStore::Find(int32_t id)
{
  Account account;
  // A missing row and a failed database both end as nullopt, so a caller cannot tell them apart.
  if (!mDatabase || mDatabase->FindById(id, account) != AccountDatabase::Outcome::eDone)
    return std::nullopt;
  return account;
}
