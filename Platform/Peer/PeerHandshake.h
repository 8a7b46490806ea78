#pragma once
// The key agreement of a secure connection. The client knows the server's static X25519 key;
// both sides send a fresh ephemeral key; the session keys come from both agreements, so only
// the holder of the server's private key can derive them, and a recorded session stays sealed
// even if that key leaks later. Used only by Peer.

#include "Platform/Peer/PeerCipher.h"

#include <array>
#include <cstdint>

namespace PeerHandshake
{
using Key = std::array<uint8_t, 32>;

// A fresh ephemeral pair; false when the random source fails.
bool MakeEphemeral(Key& secret, Key& publicKey);

// Sets up the cipher of one side. False (with nothing logged) when an agreement gives the
// all-zero value, which a malicious low-order key would force.
bool ClientSession(const Key& clientSecret, const Key& clientPublic, const Key& serverStatic,
                   const Key& serverEphemeral, PeerCipher& cipher);
bool ServerSession(const Key& serverStaticSecret, const Key& serverStatic, const Key& serverEphemeralSecret,
                   const Key& serverEphemeral, const Key& clientPublic, PeerCipher& cipher);
} // namespace PeerHandshake
