/*
 * Loads an audio file into a sound that voices can play, and keeps the settings each play starts
 * from. Load opens the file, copies its format and tags, then either keeps the file open for a
 * stream or decodes it whole into one OpenAL buffer. The setters check all their values before
 * they store one, so a call refused for a bad value leaves the sound as it was.
 */
#include "Platform/Sound/SoundSample.h"

#include "Platform/Sound/SoundMode.h"
#include "Platform/Sound/SoundResult.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
bool AllFinite(std::initializer_list<float> values)
{
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
} // namespace

SoundSample::~SoundSample()
{
  // OpenAL refuses to delete a buffer that is still attached to a source, so the voices playing it
  // must be stopped first.
  if (mBuffer)
    alDeleteBuffers(1, &mBuffer);
}

bool SoundSample::IsStream() const
{
  return (mMode & eSoundStream) != 0;
}

int SoundSample::Load(const std::string& path, uint32_t mode, bool withOutput, std::string& reason)
{
  mMode = mode;
  auto file = std::make_unique<AudioFile>();
  if (int result = file->Open(path, reason); result != eSoundOk)
    return result;
  mSampleRate = file->SampleRate();
  mFrequency = float(mSampleRate);
  mFrames = file->Frames();
  // 3-D asks for one channel, the layout OpenAL places in space. A flat sound keeps at most two: a
  // 6-channel file is mixed to 2.
  mChannels = (mode & eSound3D) ? 1 : std::min(file->Channels(), 2);
  mHasTitle = file->GetTag(AudioFile::eTitle, mTitle);
  mHasArtist = file->GetTag(AudioFile::eArtist, mArtist);
  if (IsStream())
  {
    mStream = std::move(file);
    return eSoundOk;
  }
  return DecodeWhole(*file, withOutput, reason);
}

int SoundSample::DecodeWhole(AudioFile& file, bool withOutput, std::string& reason)
{
  int64_t bytes = mFrames * mChannels * int64_t(sizeof(int16_t));
  // At 4 bytes a stereo frame, 64 MiB holds 16777216 frames, about 380 seconds at 44100 Hz.
  if (mFrames > kMaxDecodedBytes || bytes > kMaxDecodedBytes)
  {
    reason = std::to_string(mFrames) + " frames would decode to more than " +
             std::to_string(kMaxDecodedBytes >> 20) + " MiB";
    return eSoundFileTooLarge;
  }
  std::vector<int16_t> samples(size_t(mFrames) * size_t(mChannels));
  int64_t read = file.Read(samples.data(), mFrames, mChannels);
  if (read <= 0)
  {
    reason = "no samples could be read";
    return eSoundFileUnreadable;
  }
  // A truncated file plays what it holds.
  mFrames = read;
  if (!withOutput)
    return eSoundOk;
  // Clears an error left by an earlier call, so that the check below reports these calls alone.
  alGetError();
  alGenBuffers(1, &mBuffer);
  alBufferData(mBuffer, mChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
               ALsizei(read * mChannels * int64_t(sizeof(int16_t))), mSampleRate);
  if (ALenum error = alGetError(); error != AL_NO_ERROR)
  {
    reason = std::string("the output refused the samples: ") + alGetString(error);
    return eSoundLibraryFailure;
  }
  return eSoundOk;
}

int SoundSample::GetDefaults(float& frequency) const
{
  frequency = mFrequency;
  return eSoundOk;
}

int SoundSample::SetDefaults(float frequency, float volume, float pan, int priority)
{
  // std::clamp would pass a NaN through unchanged, so it has to be refused here.
  if (!AllFinite({frequency, volume, pan}) || frequency <= 0.0f)
    return eSoundInvalidParameter;
  mFrequency = frequency;
  mVolume = std::clamp(volume, 0.0f, 1.0f);
  mPan = std::clamp(pan, -1.0f, 1.0f);
  mPriority = std::clamp(priority, 0, 256);
  return eSoundOk;
}

int SoundSample::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
  if (!AllFinite({minDistance, maxDistance}) || minDistance <= 0.0f || maxDistance < minDistance)
    return eSoundInvalidParameter;
  mMinDistance = minDistance;
  mMaxDistance = maxDistance;
  return eSoundOk;
}

int SoundSample::SetVariations(float frequencyVariation, float volumeVariation, float panVariation)
{
  if (!AllFinite({frequencyVariation, volumeVariation, panVariation}))
    return eSoundInvalidParameter;
  // The sign is dropped because the draw covers both sides of the default: -50 and 50 mean the
  // same.
  mFrequencyVariation = std::abs(frequencyVariation);
  mVolumeVariation = std::abs(volumeVariation);
  mPanVariation = std::abs(panVariation);
  return eSoundOk;
}

int SoundSample::SetLoopPoints(uint32_t start, uint32_t end)
{
  uint32_t last = uint32_t(std::min<int64_t>(mFrames, UINT32_MAX));
  if (end == 0)
    end = last;
  // With 1000 frames, (200, 0) becomes 200..1000, while (1000, 0) is empty and refused. OpenAL
  // does not let loop points change on a buffer attached to a source, hence the voice count.
  if (IsStream() || start >= end || end > last || mVoiceCount > 0)
    return eSoundInvalidParameter;
  if (mBuffer)
  {
    ALint points[2] = {ALint(start), ALint(end)};
    alGetError();
    alBufferiv(mBuffer, AL_LOOP_POINTS_SOFT, points);
    if (alGetError() != AL_NO_ERROR)
      return eSoundLibraryFailure;
  }
  mLoopStart = start;
  mLoopEnd = end;
  return eSoundOk;
}

int SoundSample::GetTag(AudioFile::Tag tag, std::string& text) const
{
  bool has = tag == AudioFile::eTitle ? mHasTitle : mHasArtist;
  if (!has)
    return eSoundTagNotFound;
  text = tag == AudioFile::eTitle ? mTitle : mArtist;
  return eSoundOk;
}
