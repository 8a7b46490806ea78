#pragma once
// How a sound is made and how a voice plays it. Flags combine with |.

#include <cstdint>

enum SoundMode : uint32_t
{
  eSound2D = 0x1,     // flat: volume and pan only, no distance or Doppler
  eSound3D = 0x2,     // positioned against the listener; decoded to one channel
  eSoundLoop = 0x4,   // loops (between the loop points when the sound has them)
  eSoundStream = 0x8, // decoded in pieces while it plays; one voice at a time
};

// Names one voice of a SoundSystem. A handle outlives its voice: calls through it then answer
// eSoundVoiceStolen or eSoundInvalidHandle. Plain value.
struct VoiceHandle
{
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t mIndex = kNone;
  uint32_t mGeneration = 0;
};
