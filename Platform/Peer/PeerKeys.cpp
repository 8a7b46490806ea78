/*
 * Creates, checks and stores an X25519 key pair whose public half carries a hash of itself.
 * Generate and Load both go through SetPrivateKey, which derives the public key and its check from
 * the private bytes, so the two halves match. Load and LoadOrCreate build the result in a second
 * object and copy it over only on success. Local buffers that held private bytes are scrubbed
 * after use.
 */
#include "Platform/Peer/PeerKeys.h"

#include "Shared/Foundation/ErrorLog.h"

#include <botan/curve25519.h>
#include <botan/hash.h>
#include <botan/mem_ops.h>
#include <botan/system_rng.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace
{
constexpr char kFileMagic[8] = {'V', 'S', 'T', 'R', 'K', 'E', 'Y', '1'};
constexpr size_t kFileSize = sizeof(kFileMagic) + kPeerPrivateKeySize + kPeerPublicKeySize;
constexpr char kCheckLabel[] = "Vostrel peer public key";

// Hashes the first 32 bytes under a label and overwrites the last 32, so whatever stood there has
// no effect on the result.
void WriteCheck(PeerPublicKey& key)
{
  std::unique_ptr<Botan::HashFunction> hash = Botan::HashFunction::create_or_throw("SHA-256");
  hash->update(reinterpret_cast<const uint8_t*>(kCheckLabel), sizeof(kCheckLabel) - 1);
  hash->update(key.data(), 32);
  Botan::secure_vector<uint8_t> digest = hash->final();
  std::memcpy(key.data() + 32, digest.data(), 32);
}

bool WriteAll(int descriptor, const uint8_t* data, size_t size)
{
  while (size > 0)
  {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply tried again.
    ssize_t written = ::write(descriptor, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}
} // namespace

PeerKeyPair::~PeerKeyPair()
{
  Botan::secure_scrub_memory(mPrivateKey.data(), mPrivateKey.size());
}

int PeerKeyPair::Generate()
{
  std::array<uint8_t, kPeerPrivateKeySize> privateKey;
  try
  {
    Botan::system_rng().randomize(privateKey.data(), privateKey.size());
  }
  catch (const std::exception& e)
  {
    LOG_ERROR(std::string("Random source failed: ") + e.what());
    return -1;
  }
  int result = SetPrivateKey(privateKey);
  Botan::secure_scrub_memory(privateKey.data(), privateKey.size());
  return result;
}

int PeerKeyPair::SetPrivateKey(const std::array<uint8_t, kPeerPrivateKeySize>& privateKey)
{
  bool allZero = true;
  for (uint8_t byte : privateKey)
    allZero = allZero && byte == 0;
  // Refused before any member changes, so a pair set earlier survives.
  if (allZero)
  {
    LOG_ERROR("Private key is empty");
    return -1;
  }
  mPrivateKey = privateKey;
  Botan::curve25519_basepoint(mPublicKey.data(), mPrivateKey.data());
  WriteCheck(mPublicKey);
  mSet = true;
  return 0;
}

int PeerKeyPair::Load(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
  {
    LOG_ERROR("Could not open key file: " + path);
    return -1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  bool good = bytes.size() == kFileSize && std::memcmp(bytes.data(), kFileMagic, sizeof(kFileMagic)) == 0;
  PeerKeyPair loaded;
  if (good)
  {
    std::array<uint8_t, kPeerPrivateKeySize> privateKey;
    std::memcpy(privateKey.data(), bytes.data() + sizeof(kFileMagic), privateKey.size());
    // The public key is recomputed and compared with all 64 stored bytes, so a file whose halves
    // do not belong together is refused.
    good = loaded.SetPrivateKey(privateKey) == 0 &&
           std::memcmp(loaded.mPublicKey.data(), bytes.data() + sizeof(kFileMagic) + kPeerPrivateKeySize,
                       kPeerPublicKeySize) == 0;
    Botan::secure_scrub_memory(privateKey.data(), privateKey.size());
  }
  Botan::secure_scrub_memory(bytes.data(), bytes.size());
  if (!good)
  {
    LOG_ERROR("Key file is damaged: " + path);
    return -1;
  }
  *this = loaded;
  return 0;
}

int PeerKeyPair::Save(const std::string& path) const
{
  if (!mSet)
  {
    LOG_ERROR("No key pair to save to: " + path);
    return -1;
  }
  std::vector<uint8_t> bytes(kFileMagic, kFileMagic + sizeof(kFileMagic));
  bytes.insert(bytes.end(), mPrivateKey.begin(), mPrivateKey.end());
  bytes.insert(bytes.end(), mPublicKey.begin(), mPublicKey.end());
  std::string temporary = path + ".tmp";
  int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The mode given to open counts only for a new file, so fchmod also covers a temporary left by
  // an earlier run. fsync puts the bytes on disk before the rename makes them the key file.
  bool good = descriptor >= 0 && ::fchmod(descriptor, 0600) == 0 && WriteAll(descriptor, bytes.data(), bytes.size()) &&
              ::fsync(descriptor) == 0;
  // close stands on the left so that it runs even after a failure, and its own error counts too.
  if (descriptor >= 0)
    good = ::close(descriptor) == 0 && good;
  Botan::secure_scrub_memory(bytes.data(), bytes.size());
  std::error_code error;
  if (good)
    std::filesystem::rename(temporary, path, error);
  if (!good || error)
  {
    std::filesystem::remove(temporary, error);
    LOG_ERROR("Could not write key file: " + path);
    return -1;
  }
  return 0;
}

int PeerKeyPair::LoadOrCreate(const std::string& path)
{
  std::error_code error;
  // An existing file that fails to load gives -1 and is not replaced by a new pair, which would
  // change the server's public key.
  if (std::filesystem::exists(path, error))
    return Load(path);
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder, error))
  {
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  // Adopted only after Save succeeded, so a failed write does not leave this object with a pair
  // that is not on disk.
  PeerKeyPair created;
  if (created.Generate() != 0 || created.Save(path) != 0)
    return -1;
  *this = created;
  return 0;
}

bool IsValidPeerPublicKey(const PeerPublicKey& key)
{
  // The check holds no secret, so a match shows an undamaged key, not who made it.
  PeerPublicKey expected = key;
  WriteCheck(expected);
  return std::memcmp(expected.data() + 32, key.data() + 32, 32) == 0;
}
