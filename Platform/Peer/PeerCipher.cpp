/*
 * Encrypts and authenticates packets laid out as an 8-byte counter, the ciphertext and a 16-byte
 * tag. Initialize must succeed first, since Seal and Open use the cipher objects in mModes without
 * a test. The two directions have separate keys and counters, and Open rebuilds the nonce from the
 * counter that Seal wrote in front.
 */
#include "Platform/Peer/PeerCipher.h"

#include "Shared/Foundation/ErrorLog.h"

#include <botan/aead.h>

#include <cstring>

struct PeerCipher::Modes
{
  std::unique_ptr<Botan::AEAD_Mode> mSeal;
  std::unique_ptr<Botan::AEAD_Mode> mOpen;
  Botan::secure_vector<uint8_t> mTag;
};

namespace
{
constexpr size_t kTagSize = 16;
}

namespace
{
// Counter bytes go in lowest first, behind the channel byte and three zeros: channel 2 with
// counter 258 gives 02 00 00 00 02 01 and six more zeros.
std::array<uint8_t, 12> MakeNonce(uint8_t channel, uint64_t counter)
{
  std::array<uint8_t, 12> nonce{};
  nonce[0] = channel;
  for (int i = 0; i < 8; ++i)
    nonce[4 + i] = static_cast<uint8_t>(counter >> (8 * i));
  return nonce;
}
} // namespace

PeerCipher::PeerCipher() = default;
PeerCipher::~PeerCipher() = default;

int PeerCipher::Initialize(const uint8_t* sendKey, const uint8_t* receiveKey)
{
  try
  {
    auto modes = std::make_unique<Modes>();
    modes->mSeal = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::ENCRYPTION);
    modes->mOpen = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::DECRYPTION);
    modes->mSeal->set_key(sendKey, kKeySize);
    modes->mOpen->set_key(receiveKey, kKeySize);
    mModes = std::move(modes);
  }
  catch (const std::exception& e)
  {
    LOG_ERROR(std::string("Could not set up packet sealing: ") + e.what());
    return -1;
  }
  return 0;
}

void PeerCipher::Seal(uint8_t channel, const uint8_t* data, size_t size, uint8_t* out)
{
  uint64_t counter = mSendCounter[channel]++;
  for (int i = 0; i < 8; ++i)
    out[i] = static_cast<uint8_t>(counter >> (8 * i));
  std::array<uint8_t, 12> nonce = MakeNonce(channel, counter);
  // Sealed in place behind the counter; the tag follows.
  std::memcpy(out + 8, data, size);
  mModes->mSeal->start(nonce.data(), nonce.size());
  mModes->mSeal->process(out + 8, size);
  // finish appends the tag to the buffer, so the previous packet's tag has to go first.
  mModes->mTag.clear();
  mModes->mSeal->finish(mModes->mTag);
  std::memcpy(out + 8 + size, mModes->mTag.data(), kTagSize);
}

bool PeerCipher::Open(uint8_t channel, bool inOrder, const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
  if (channel >= kChannels || size < kOverhead)
    return false;
  uint64_t counter = 0;
  for (int i = 0; i < 8; ++i)
    counter |= static_cast<uint64_t>(data[i]) << (8 * i);
  uint64_t expected = mReceiveCounter[channel];
  // With 5 expected, an in-order channel takes only 5; a sequenced one takes 9 too, and then
  // refuses a late 7.
  if (inOrder ? counter != expected : counter < expected)
    return false;
  std::array<uint8_t, 12> nonce = MakeNonce(channel, counter);
  size_t plainSize = size - kOverhead;
  out.resize(plainSize);
  std::memcpy(out.data(), data + 8, plainSize);
  mModes->mTag.assign(data + size - kTagSize, data + size);
  try
  {
    mModes->mOpen->start(nonce.data(), nonce.size());
    mModes->mOpen->process(out.data(), plainSize);
    mModes->mOpen->finish(mModes->mTag);
  }
  catch (const Botan::Exception&)
  {
    return false; // tag mismatch: forged or damaged
  }
  // Moved on only after the tag was verified; otherwise a forged high counter would make the
  // genuine packets that follow look stale.
  mReceiveCounter[channel] = counter + 1;
  return true;
}
