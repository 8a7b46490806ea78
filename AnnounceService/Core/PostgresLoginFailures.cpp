/*
 * Stores wrong passwords as rows in the database, so that throttles in several processes see one
 * count. Each failure becomes three rows, one for each key, and Count, Add and Clear rely on the
 * key order account, address, pair. Ages are measured by the database's clock, so the clocks of
 * the instances need not agree.
 */
#include "AnnounceService/Core/PostgresLoginFailures.h"

namespace
{
using Bytes = AccountDatabase::Bytes;

// Keys are sent as bytes because an account name in them may hold bytes that a TEXT value refuses.
Bytes BytesOf(const std::string& key)
{
  return Bytes(key.begin(), key.end());
}

// 60000 ms become "60", bound as text and cast to an integer in the statements.
const std::string kWindowSeconds = std::to_string(LoginThrottle::kWindowMs / 1000);
} // namespace

std::unique_ptr<PostgresLoginFailures> PostgresLoginFailures::Open(const std::string& connection,
                                                                   const std::string& password)
{
  std::unique_ptr<PostgresConnection> opened = PostgresConnection::Open(connection, password, "login throttle database");
  if (!opened)
    return nullptr;
  return std::unique_ptr<PostgresLoginFailures>(new PostgresLoginFailures(std::move(opened)));
}

std::optional<std::array<size_t, 3>> PostgresLoginFailures::Count(const LoginThrottle::Keys& keys)
{
  PostgresConnection::Outcome outcome;
  // Without GROUP BY the query returns exactly one row, with three zeros when nothing matches.
  PostgresConnection::Result result = mConnection->Run(
      "SELECT count(*) FILTER (WHERE key = $1), count(*) FILTER (WHERE key = $2), count(*) FILTER (WHERE key = $3) "
      "FROM login_failures WHERE key IN ($1, $2, $3) AND at > now() - make_interval(secs => $4::integer)",
      {BytesOf(keys[0]), BytesOf(keys[1]), BytesOf(keys[2]), kWindowSeconds}, true, outcome);
  if (outcome != PostgresConnection::Outcome::eDone)
    return std::nullopt;
  std::array<size_t, 3> counts{};
  for (int column = 0; column < 3; ++column)
    counts[size_t(column)] = size_t(PostgresColumns::Integer(result.get(), 0, column));
  return counts;
}

void PostgresLoginFailures::Add(const LoginThrottle::Keys& keys, uint32_t host)
{
  auto now = std::chrono::steady_clock::now();
  if (now - mLastSweep >= std::chrono::milliseconds(LoginThrottle::kWindowMs))
  {
    // Set before the DELETE, so a failed sweep also waits a full window. Count skips old rows
    // anyway; sweeping only keeps the table small.
    mLastSweep = now;
    mConnection->Changed("DELETE FROM login_failures WHERE at < now() - make_interval(secs => $1::integer)",
                         {kWindowSeconds});
  }
  // One INSERT stores all three rows or none. The host is widened to 64 bits, as an address above
  // 2147483647 does not fit a signed 32-bit integer.
  mConnection->Changed("INSERT INTO login_failures (key, host, at) VALUES ($1, $4::bigint, now()), "
                       "($2, $4::bigint, now()), ($3, $4::bigint, now())",
                       {BytesOf(keys[0]), BytesOf(keys[1]), BytesOf(keys[2]), int64_t(host)});
}

void PostgresLoginFailures::Clear(const LoginThrottle::Keys& keys)
{
  // Removes the rows from every instance, whatever their age. Rows for the same address paired
  // with another account stay.
  mConnection->Changed("DELETE FROM login_failures WHERE key IN ($1, $2, $3)",
                       {BytesOf(keys[0]), BytesOf(keys[1]), BytesOf(keys[2])});
}
