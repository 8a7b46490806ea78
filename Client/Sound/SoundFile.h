#pragma once
// One sound definition that scripts declare ("SoundFile") and SoundManager::AddSound copies into
// its table: the lookup name, the file, the speech subtitle and how the sound plays by default.
// The table's copies own their loaded sound; the script's record never holds one. Main thread.

#include "Shared/Script/ScriptRef.h"

#include <cstdint>
#include <string>

class SoundSample;

class SoundFile : public ScriptRef
{
public:
  SoundFile() = default;
  // Copies every declared field; the loaded sound stays with the original.
  SoundFile(const SoundFile& other);
  SoundFile& operator=(const SoundFile&) = delete;

  // Empty names and the defaults below; no loaded sound.
  void SetDefaults();

  std::string mSoundName;
  std::string mFileName;
  std::string mSubtitle;
  SoundSample* mSound = nullptr;
  float mFreqency = 1.0f;    // factor on the file's own frequency
  float mFreqencyVar = 0.0f; // Hz either way, drawn per play
  float mPan = 0.0f;
  float mPanVar = 0.0f;
  float mVolume = 1.0f;
  float mVolumeVar = 0.0f;
  float mMinDist = 1.0f;
  float mMaxDist = 10000.0f;
  uint32_t mLoopStart = 0; // sample frames; both 0 for none
  uint32_t mLoopEnd = 0;
  uint32_t mPriority = 128; // 0 most important
  bool m2D = false;

private:
  void CopyFields(const SoundFile& other);
};
