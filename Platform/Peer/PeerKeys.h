#pragma once
// The key pair of a secure server: generation, checks and key files. A client that knows the
// server's public key connects securely and refuses a server that cannot prove it holds the
// private key. Key bytes are never written to the log. Any thread may call these.

#include <array>
#include <cstdint>
#include <string>

// 32 bytes of the X25519 public key, then 32 bytes that check it (so a key damaged on its way
// through the announce service or a list file is refused before any connection is tried).
constexpr size_t kPeerPublicKeySize = 64;
constexpr size_t kPeerPrivateKeySize = 32;
using PeerPublicKey = std::array<uint8_t, kPeerPublicKeySize>;

// The private half is wiped when the pair is destroyed.
class PeerKeyPair
{
public:
  PeerKeyPair() = default;
  PeerKeyPair(const PeerKeyPair& other) = default;
  PeerKeyPair& operator=(const PeerKeyPair& other) = default;
  ~PeerKeyPair();

  // A fresh pair from the system's random source. -1 with an error logged on failure.
  int Generate();
  // Recomputes the public key from the private one; -1 when the private key is all zero.
  int SetPrivateKey(const std::array<uint8_t, kPeerPrivateKeySize>& privateKey);
  bool IsSet() const { return mSet; }

  const PeerPublicKey& GetPublicKey() const { return mPublicKey; }
  const std::array<uint8_t, kPeerPrivateKeySize>& GetPrivateKey() const { return mPrivateKey; }

  // Reads a key file written by Save; -1 with an error (naming the file, never its bytes)
  // when it is missing, of the wrong size or damaged.
  int Load(const std::string& path);
  // Writes the pair to a temporary file readable by the owner only, then renames it over
  // path. -1 with an error logged on failure; the old file is then untouched.
  int Save(const std::string& path) const;
  // Loads the pair from path; when there is no file yet, generates one and saves it (making
  // the folder, readable by the owner only). -1 with an error logged when neither works.
  int LoadOrCreate(const std::string& path);

private:
  std::array<uint8_t, kPeerPrivateKeySize> mPrivateKey{};
  PeerPublicKey mPublicKey{};
  bool mSet = false;
};

// True when the check half of the key matches its X25519 half.
bool IsValidPeerPublicKey(const PeerPublicKey& key);
