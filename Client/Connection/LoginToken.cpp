/*
 * Builds the join token in two steps: Input turns the three numbers into one text, and Make hashes
 * it with a new salt, so equal numbers give a different token on each call.
 */
#include "Client/Connection/LoginToken.h"

#include "Shared/Foundation/ErrorLog.h"

#include <botan/auto_rng.h>
#include <botan/exceptn.h>
#include <botan/passhash9.h>

namespace LoginToken
{
namespace
{
constexpr uint16_t kWorkFactor = 1;
constexpr uint8_t kHmacSha256 = 1;
} // namespace

std::string Input(int32_t accountId, int32_t accountNumber, int32_t serverNumber)
{
  // For example, account 12, number 3 and server -1 give "1234294967295".
  return std::to_string(uint32_t(accountId)) + std::to_string(uint32_t(accountNumber)) +
         std::to_string(uint32_t(serverNumber));
}

std::string Make(int32_t accountId, int32_t accountNumber, int32_t serverNumber)
{
  try
  {
    Botan::AutoSeeded_RNG random;
    return Botan::generate_passhash9(Input(accountId, accountNumber, serverNumber), random, kWorkFactor, kHmacSha256);
  }
  catch (const std::exception& error)
  {
    LOG_ERROR(std::string("Could not make the login token: ") + error.what());
    return "";
  }
}
} // namespace LoginToken
