#pragma once
// The token a client shows a game server when it joins: the account id, the account number and
// the server number, each as the decimal text of an unsigned 32-bit number (so -1 reads
// 4294967295), joined without separators and hashed in the passhash9 format (work factor 1,
// HMAC(SHA-256), a fresh random salt). The server has the announce service check it; the client
// never does. Any thread.

#include <cstdint>
#include <string>

namespace LoginToken
{
// The text that is hashed.
std::string Input(int32_t accountId, int32_t accountNumber, int32_t serverNumber);
// The token; empty, with a log line, when the hash library fails.
std::string Make(int32_t accountId, int32_t accountNumber, int32_t serverNumber);
} // namespace LoginToken
