#pragma once
// The accounts in one SQLite file next to the service, created on first use and readable by its
// owner only: the embedded default that needs no database server.

#include "AnnounceService/Core/AccountDatabase.h"

#include <memory>

struct sqlite3;

class SqliteAccountDatabase : public AccountDatabase
{
public:
  ~SqliteAccountDatabase() override;

  // Opens (creating when missing) the file; null with an error logged.
  static std::unique_ptr<SqliteAccountDatabase> Open(const std::string& path);

  Outcome Insert(Account& account, const Bytes& salt, const Bytes& hash) override;
  Outcome FindByName(const std::string& name, Credentials& found) override;
  Outcome FindById(int32_t id, Account& found) override;
  Outcome UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash) override;
  Outcome UpdateEmail(int32_t id, const std::string& email) override;

private:
  explicit SqliteAccountDatabase(sqlite3* database) : mDatabase(database) {}
  int Execute(const char* sql);
  Outcome Changed(int stepResult) const;

  sqlite3* mDatabase;
};
