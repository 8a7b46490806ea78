#pragma once
// Seals and opens the packets of one secure connection with ChaCha20-Poly1305. Each channel
// has its own 64-bit send counter, carried in front of the sealed bytes and used as the nonce
// together with the channel, so no nonce repeats under a key. Opening refuses a counter that
// was already seen: exactly the next one on in-order channels, any later one on sequenced
// channels. Used only by Peer, on the thread that polls it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PeerCipher
{
public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kChannels = 8;
  // Counter in front, authentication tag behind.
  static constexpr size_t kOverhead = 8 + 16;

  PeerCipher();
  ~PeerCipher();

  // -1 with an error logged when the cipher is not available.
  int Initialize(const uint8_t* sendKey, const uint8_t* receiveKey);

  // Writes size + kOverhead bytes to out.
  void Seal(uint8_t channel, const uint8_t* data, size_t size, uint8_t* out);
  // False (out unspecified) for a forged, damaged, replayed or stale packet.
  bool Open(uint8_t channel, bool inOrder, const uint8_t* data, size_t size, std::vector<uint8_t>& out);

private:
  struct Modes;
  std::unique_ptr<Modes> mModes;
  std::array<uint64_t, kChannels> mSendCounter{};
  std::array<uint64_t, kChannels> mReceiveCounter{};
};
