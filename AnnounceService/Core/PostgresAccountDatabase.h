#pragma once
// The accounts in a PostgreSQL database that several instances of the service share (see
// PostgresConnection for the schema, time limits and outages). A name's uniqueness without
// regard to letter case is one unique index, so it holds across instances.

#include "AnnounceService/Core/AccountDatabase.h"
#include "AnnounceService/Core/PostgresConnection.h"

#include <memory>

class PostgresAccountDatabase : public AccountDatabase
{
public:
  // Connects with the libpq connection string and the password given apart (see
  // PostgresConnection::Open); null with an error logged.
  static std::unique_ptr<PostgresAccountDatabase> Open(const std::string& connection, const std::string& password);

  Outcome Insert(Account& account, const Bytes& salt, const Bytes& hash) override;
  Outcome FindByName(const std::string& name, Credentials& found) override;
  Outcome FindById(int32_t id, Account& found) override;
  Outcome UpdatePassword(int32_t id, const Bytes& salt, const Bytes& hash) override;
  Outcome UpdateEmail(int32_t id, const std::string& email) override;

private:
  explicit PostgresAccountDatabase(std::unique_ptr<PostgresConnection> connection)
      : mConnection(std::move(connection))
  {
  }

  std::unique_ptr<PostgresConnection> mConnection;
};
