// A client's password hash is hexadecimal text: the store treats both letter cases of it alike.
#include "AnnounceService/Core/AccountStore.h"

#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <botan/pbkdf.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace
{
// The 64 digits contain letters, so that Lower gives a text that really differs from this one.
const std::string kUpper = "0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9";

std::string Lower(std::string text)
{
  // The lambda takes unsigned char because std::tolower is undefined for a negative char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

class AccountStoreCaseTest : public testing::Test
{
protected:
  // Opening also makes the accounts table, which the second test then fills through a connection
  // of its own.
  void SetUp() override { ASSERT_EQ(mStore.Open(mPath), 0); }

  // The order of the members matters: mPath is built from mFolder, and mStore, declared last, is
  // destroyed before the folder that holds its file.
  TempFolder mFolder;
  LogCapture mLog;
  std::string mPath = mFolder.File("accounts.db");
  AccountStore mStore;
};
} // namespace

TEST_F(AccountStoreCaseTest, EitherCaseOfTheHashOpensTheAccount)
{
  struct Case
  {
    std::string created;
    std::string given;
    AccountStore::Result result;
  };
  const Case cases[] = {
    {kUpper, kUpper, AccountStore::eOk},
    {kUpper, Lower(kUpper), AccountStore::eOk},
    {Lower(kUpper), kUpper, AccountStore::eOk},
    {Lower(kUpper), Lower(kUpper), AccountStore::eOk},
    {kUpper, std::string(64, 'B'), AccountStore::eWrongPassword},
  };
  int number = 0;
  for (const Case& c : cases)
  {
    // Each case gets an account of its own, Player1 to Player5, since a name can be created only
    // once.
    std::string name = "Player" + std::to_string(++number);
    Account account;
    ASSERT_EQ(mStore.Create(name, c.created, account), AccountStore::eOk);
    EXPECT_EQ(mStore.Check(name, c.given, account), c.result) << c.created << " / " << c.given;
  }
  Account account;
  // Id 1 is Player1, the first account in a fresh database. The new hash is set in lower case and
  // checked in upper case, so SetPassword has to treat the case as Create does.
  ASSERT_EQ(mStore.SetPassword(1, Lower(std::string(64, 'D'))), AccountStore::eOk);
  EXPECT_EQ(mStore.Check("Player1", std::string(64, 'D'), account), AccountStore::eOk);
}

// An account stored before the case was settled holds the hash of the lower-case text a client
// sent; it still opens, with either case.
TEST_F(AccountStoreCaseTest, AnAccountStoredFromTheLowerCaseFormStillOpens)
{
  std::vector<uint8_t> salt(16, 7);
  std::vector<uint8_t> stored(32);
  // The salt, the 10000 rounds and the 32-byte result have to agree with what Check computes, or
  // the row would not open.
  Botan::PBKDF::create_or_throw("PBKDF2(SHA-256)")
    ->pbkdf_iterations(stored.data(), stored.size(), Lower(kUpper), salt.data(), salt.size(), 10000);
  sqlite3* database = nullptr;
  // The row goes in through a second connection to the store's file, so that Create has no part in
  // what is stored.
  ASSERT_EQ(sqlite3_open(mPath.c_str(), &database), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(database, "INSERT INTO accounts (name, number, salt, hash) VALUES ('Old', 5, ?1, ?2)",
                               -1, &insert, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(insert, 1, salt.data(), int(salt.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(insert, 2, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  // The statement is finalized first, because sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(insert);
  sqlite3_close(database);

  Account account;
  EXPECT_EQ(mStore.Check("Old", kUpper, account), AccountStore::eOk);
  EXPECT_EQ(mStore.Check("old", Lower(kUpper), account), AccountStore::eOk);
  // A different hash still fails, so accepting the older form does not open the account to
  // everything.
  EXPECT_EQ(mStore.Check("Old", std::string(64, '1'), account), AccountStore::eWrongPassword);
}
