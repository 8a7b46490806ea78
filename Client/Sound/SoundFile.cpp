/*
 * Copies and resets sound definitions through one shared field list, which leaves out mSound so
 * that a copy does not share the loaded sound.
 */
#include "Client/Sound/SoundFile.h"

SoundFile::SoundFile(const SoundFile& other)
    : ScriptRef(other)
{
  CopyFields(other);
}

void SoundFile::SetDefaults()
{
  CopyFields(SoundFile());
  mSound = nullptr;
}

// A new field must be added here too, or copies lose it and resets keep its old value.
void SoundFile::CopyFields(const SoundFile& other)
{
  mSoundName = other.mSoundName;
  mFileName = other.mFileName;
  mSubtitle = other.mSubtitle;
  mFreqency = other.mFreqency;
  mFreqencyVar = other.mFreqencyVar;
  mPan = other.mPan;
  mPanVar = other.mPanVar;
  mVolume = other.mVolume;
  mVolumeVar = other.mVolumeVar;
  mMinDist = other.mMinDist;
  mMaxDist = other.mMaxDist;
  mLoopStart = other.mLoopStart;
  mLoopEnd = other.mLoopEnd;
  mPriority = other.mPriority;
  m2D = other.m2D;
}
