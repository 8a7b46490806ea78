#pragma once
// One voice of the SoundSystem: an output source (none without a device) and what it plays.
// Whole sounds play from their buffer; a stream's voice keeps a short queue of buffers that
// Update refills from the file. Without a device a voice keeps only a clock, so it still ends
// when its sound would have. Coordinates are the game's left-handed ones; the voice mirrors
// them for the right-handed output. Internal to the layer; main thread only.

#include "Shared/Foundation/Fpt3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class SoundSample;

class SoundVoice
{
public:
  // Values a play starts with (the sound's defaults with this play's variations drawn).
  struct Start
  {
    float mFrequency = 0.0f;
    float mVolume = 1.0f;
    float mPan = 0.0f;
    int mPriority = 128;
    bool mPaused = false;
  };
  static constexpr int kStreamBuffers = 4;
  static constexpr int kStreamBufferFrames = 8192;

  // source: the output source, 0 without a device.
  explicit SoundVoice(unsigned source);
  ~SoundVoice();
  SoundVoice(const SoundVoice&) = delete;
  SoundVoice& operator=(const SoundVoice&) = delete;

  void Play(SoundSample& sample, const Start& start, float groupGain, float rolloff, uint64_t order);
  // Stops and lets go of the sound; the voice is free afterwards.
  void Stop();
  bool IsActive() const { return mSample != nullptr; }
  SoundSample* Sample() const { return mSample; }

  void SetGroup(int group, float groupGain);
  int Group() const { return mGroup; }
  void SetGroupGain(float groupGain);
  void SetPaused(bool paused);
  bool IsPaused() const { return mPaused; }
  void Set3DAttributes(Fpt3 position, Fpt3 velocity);
  // 0..1, under the group's gain.
  void SetVolume(float volume);
  float Volume() const { return mVolume; }
  // Hz; the sound plays at frequency / its sample rate of its own speed and pitch.
  void SetFrequency(float frequency);
  float Frequency() const;
  void SetMode(uint32_t mode, float rolloff);
  // -1 loops for ever, 0 plays to the end, n loops n more times.
  void SetLoopCount(int count);
  int Priority() const { return mPriority; }
  uint64_t Order() const { return mOrder; }

  // Refills a stream, counts loops, advances the clock without a device. False once the voice
  // has ended by itself (it is then stopped and free).
  bool Update(double elapsedSeconds);

private:
  void ApplyGain();
  void ApplySpace(float rolloff);
  bool Looping() const;
  void StartStream();
  // Decodes into the buffer and queues it; false at the end of the file.
  bool QueueStreamBuffer(unsigned buffer);
  bool UpdateStream();
  bool UpdateSource();
  bool UpdateSilent(double elapsedSeconds);

  unsigned mSource = 0;
  SoundSample* mSample = nullptr;
  uint32_t mMode = 0;
  int mGroup = -1;
  float mGroupGain = 1.0f;
  float mVolume = 1.0f;
  float mPan = 0.0f;
  float mPitch = 1.0f;
  int mPriority = 128;
  int mLoopCount = -1;
  bool mPaused = false;
  uint64_t mOrder = 0;
  int mLastOffset = 0;
  double mSilentLeft = 0.0;
  std::array<unsigned, kStreamBuffers> mStreamBuffers{};
  bool mStreamEnded = false;
  std::vector<int16_t> mStreamSamples;
};
