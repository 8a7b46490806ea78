/*
 * Turns X25519 key pairs into the two directional keys of a PeerCipher. MakeEphemeral supplies a
 * fresh pair; once the public halves have been exchanged, ClientSession and ServerSession each run
 * Agree twice and DeriveKeys once, and both reach the same 64 bytes from opposite secrets.
 */
#include "Platform/Peer/PeerHandshake.h"

#include <botan/curve25519.h>
#include <botan/kdf.h>
#include <botan/mem_ops.h>
#include <botan/system_rng.h>

namespace
{
constexpr char kSessionLabel[] = "Vostrel session keys";

bool Agree(const PeerHandshake::Key& secret, const PeerHandshake::Key& publicKey, uint8_t* out)
{
  Botan::curve25519_donna(out, secret.data(), publicKey.data());
  uint8_t any = 0;
  for (int i = 0; i < 32; ++i)
    any |= out[i];
  return any != 0;
}

// Agreements es (client ephemeral with server static) and ee (both ephemerals), bound to all
// three public keys. Returns client-to-server then server-to-client key.
bool DeriveKeys(const uint8_t* agreements, const PeerHandshake::Key& clientPublic,
                const PeerHandshake::Key& serverStatic, const PeerHandshake::Key& serverEphemeral, uint8_t* keys)
{
  // Both ends must fill the salt in this same order, client key first, or they derive different
  // keys.
  uint8_t salt[96];
  std::copy(clientPublic.begin(), clientPublic.end(), salt);
  std::copy(serverStatic.begin(), serverStatic.end(), salt + 32);
  std::copy(serverEphemeral.begin(), serverEphemeral.end(), salt + 64);
  try
  {
    std::unique_ptr<Botan::KDF> kdf(Botan::get_kdf("HKDF(SHA-256)"));
    kdf->kdf(keys, 64, agreements, 64, salt, sizeof(salt), reinterpret_cast<const uint8_t*>(kSessionLabel),
             sizeof(kSessionLabel) - 1);
  }
  catch (const std::exception&)
  {
    return false;
  }
  return true;
}
} // namespace

bool PeerHandshake::MakeEphemeral(Key& secret, Key& publicKey)
{
  try
  {
    Botan::system_rng().randomize(secret.data(), secret.size());
  }
  catch (const std::exception&)
  {
    return false;
  }
  // Any 32 random bytes serve as a secret, since X25519 itself fixes the bits it needs when it
  // multiplies.
  Botan::curve25519_basepoint(publicKey.data(), secret.data());
  return true;
}

bool PeerHandshake::ClientSession(const Key& clientSecret, const Key& clientPublic, const Key& serverStatic,
                                  const Key& serverEphemeral, PeerCipher& cipher)
{
  uint8_t agreements[64];
  uint8_t keys[64];
  // The static agreement fills bytes 0 to 31 and the ephemeral one 32 to 63, as on the server; the
  // first failure skips the rest.
  bool good = Agree(clientSecret, serverStatic, agreements) && Agree(clientSecret, serverEphemeral, agreements + 32) &&
              DeriveKeys(agreements, clientPublic, serverStatic, serverEphemeral, keys) &&
              cipher.Initialize(keys, keys + 32) == 0;
  // Runs on failure as well, as an early stop may leave an agreement on the stack.
  Botan::secure_scrub_memory(agreements, sizeof(agreements));
  Botan::secure_scrub_memory(keys, sizeof(keys));
  return good;
}

bool PeerHandshake::ServerSession(const Key& serverStaticSecret, const Key& serverStatic,
                                  const Key& serverEphemeralSecret, const Key& serverEphemeral,
                                  const Key& clientPublic, PeerCipher& cipher)
{
  uint8_t agreements[64];
  uint8_t keys[64];
  // Each agreement equals the client's, computed from the opposite halves. The keys go in swapped:
  // the server sends with bytes 32 to 63, which the client receives with.
  bool good = Agree(serverStaticSecret, clientPublic, agreements) &&
              Agree(serverEphemeralSecret, clientPublic, agreements + 32) &&
              DeriveKeys(agreements, clientPublic, serverStatic, serverEphemeral, keys) &&
              cipher.Initialize(keys + 32, keys) == 0;
  Botan::secure_scrub_memory(agreements, sizeof(agreements));
  Botan::secure_scrub_memory(keys, sizeof(keys));
  return good;
}
