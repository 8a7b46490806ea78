#pragma once
// One sound made by SoundSystem::CreateSound: decoded whole into one output buffer, or, for a
// stream, an open file that its voice decodes in pieces while it plays. It carries what every new
// voice of it starts from: the default frequency, volume, pan and priority, the random variations
// drawn per play, the 3-D distances and the loop points. Owned by the SoundSystem that made it
// and freed by SoundSystem::ReleaseSound. Main thread only.

#include "Platform/Sound/AudioFile.h"

#include <cstdint>
#include <memory>
#include <string>

class SoundSample
{
public:
  // A whole decode larger than this (16-bit samples, after mixing) is refused.
  static constexpr int64_t kMaxDecodedBytes = int64_t(64) << 20;
  static constexpr int kDefaultPriority = 128;

  SoundSample(const SoundSample&) = delete;
  SoundSample& operator=(const SoundSample&) = delete;
  ~SoundSample();

  uint32_t Mode() const { return mMode; }
  bool IsStream() const;
  int64_t Frames() const { return mFrames; }
  int Channels() const { return mChannels; }
  int SampleRate() const { return mSampleRate; }

  // The frequency in Hz a voice starts at (at first the file's sample rate).
  int GetDefaults(float& frequency) const;
  // Frequency in Hz (above 0), volume 0..1, pan -1 (left) .. 1 (right), priority 0 (most
  // important) .. 256. Out-of-range values are clamped; a frequency that is not above 0, or
  // any value that is not a number, is eSoundInvalidParameter and changes nothing.
  int SetDefaults(float frequency, float volume, float pan, int priority);
  // 3-D: full volume up to minDistance, then falling with the inverse distance up to
  // maxDistance, constant beyond. 0 < min <= max.
  int Set3DMinMaxDistance(float minDistance, float maxDistance);
  // Each play draws frequency (Hz), volume and pan uniformly within +- these.
  int SetVariations(float frequencyVariation, float volumeVariation, float panVariation);
  // Loop points in sample frames; end 0 means the last frame. Whole sounds only, and only while
  // no voice plays the sound.
  int SetLoopPoints(uint32_t start, uint32_t end);
  int GetTag(AudioFile::Tag tag, std::string& text) const;
  // The loop points set, 0 and 0 when none were.
  uint32_t LoopStart() const { return mLoopStart; }
  uint32_t LoopEnd() const { return mLoopEnd; }

  float MinDistance() const { return mMinDistance; }
  float MaxDistance() const { return mMaxDistance; }
  float Volume() const { return mVolume; }
  float Pan() const { return mPan; }
  int Priority() const { return mPriority; }
  float FrequencyVariation() const { return mFrequencyVariation; }
  float VolumeVariation() const { return mVolumeVariation; }
  float PanVariation() const { return mPanVariation; }
  // The output buffer of a whole sound; 0 for streams and without an output device.
  unsigned Buffer() const { return mBuffer; }
  // A stream's file; null for whole sounds.
  AudioFile* Stream() const { return mStream.get(); }
  // Voices now playing the sound; the system keeps it.
  int mVoiceCount = 0;

private:
  friend class SoundSystem;
  SoundSample() = default;
  // Opens the file and decodes it (or keeps it open as a stream); eSoundOk or the failure with
  // its reason.
  int Load(const std::string& path, uint32_t mode, bool withOutput, std::string& reason);
  int DecodeWhole(AudioFile& file, bool withOutput, std::string& reason);

  uint32_t mMode = 0;
  int64_t mFrames = 0;
  int mChannels = 0;
  int mSampleRate = 0;
  float mFrequency = 0.0f;
  float mVolume = 1.0f;
  float mPan = 0.0f;
  int mPriority = kDefaultPriority;
  float mFrequencyVariation = 0.0f;
  float mVolumeVariation = 0.0f;
  float mPanVariation = 0.0f;
  float mMinDistance = 1.0f;
  float mMaxDistance = 10000.0f;
  uint32_t mLoopStart = 0;
  uint32_t mLoopEnd = 0;
  unsigned mBuffer = 0;
  std::unique_ptr<AudioFile> mStream;
  bool mHasTitle = false;
  bool mHasArtist = false;
  std::string mTitle;
  std::string mArtist;
};
