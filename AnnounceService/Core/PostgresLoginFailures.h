#pragma once
// The login throttle's wrong passwords in the PostgreSQL database that instances of the service
// share: one row per key and wrong password, counted within the throttle's window by the
// database's clock, so every instance sees the same counts. Keys are stored as bytes (a name may
// hold any). Rows older than the window are dropped now and then. Every statement binds its values.

#include "AnnounceService/Core/LoginThrottle.h"
#include "AnnounceService/Core/PostgresConnection.h"

#include <chrono>
#include <memory>

class PostgresLoginFailures : public LoginThrottle::SharedFailures
{
public:
  // Connects (see PostgresConnection::Open); null with an error logged.
  static std::unique_ptr<PostgresLoginFailures> Open(const std::string& connection, const std::string& password);

  std::optional<std::array<size_t, 3>> Count(const LoginThrottle::Keys& keys) override;
  void Add(const LoginThrottle::Keys& keys, uint32_t host) override;
  void Clear(const LoginThrottle::Keys& keys) override;

private:
  explicit PostgresLoginFailures(std::unique_ptr<PostgresConnection> connection)
      : mConnection(std::move(connection))
  {
  }

  std::unique_ptr<PostgresConnection> mConnection;
  std::chrono::steady_clock::time_point mLastSweep;
};
