/*
 * Plays one sound at a time through an OpenAL source, or only keeps time when the source is 0.
 * Play takes over a sample and sets up the source, Update carries it on and reports whether it
 * still plays, and Stop gives everything back. Whole sounds loop inside OpenAL, streams by
 * rewinding their file and silent voices by restarting a countdown, all sharing mLoopCount. The
 * sample must outlive its use here, as the voice holds a plain pointer and counts itself in
 * mVoiceCount.
 */
#include "Platform/Sound/SoundVoice.h"

#include "Platform/Sound/SoundMode.h"
#include "Platform/Sound/SoundSample.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace
{
// The game's world is left-handed, the output's right-handed: mirroring x keeps left and right.
void SetMirrored(ALuint source, ALenum parameter, Fpt3 v)
{
  alSource3f(source, parameter, -v.mX, v.mY, v.mZ);
}
} // namespace

SoundVoice::SoundVoice(unsigned source) : mSource(source) {}

SoundVoice::~SoundVoice()
{
  Stop();
}

void SoundVoice::Play(SoundSample& sample, const Start& start, float groupGain, float rolloff, uint64_t order)
{
  // Releases the previous sample first, so that its voice count stays right.
  Stop();
  mSample = &sample;
  ++sample.mVoiceCount;
  mMode = sample.Mode();
  mGroup = -1;
  mGroupGain = groupGain;
  mVolume = start.mVolume;
  mPan = start.mPan;
  // A 44100 Hz sound played at 22050 Hz gets pitch 0.5.
  mPitch = start.mFrequency / float(sample.SampleRate());
  mPriority = start.mPriority;
  mLoopCount = -1;
  mPaused = start.mPaused;
  mOrder = order;
  mLastOffset = 0;
  // Seconds the sound lasts at this pitch: 44100 frames at 44100 Hz and pitch 0.5 take 2 seconds.
  mSilentLeft = double(sample.Frames()) / (double(sample.SampleRate()) * mPitch);
  if (!mSource)
    return;
  alSourcef(mSource, AL_PITCH, mPitch);
  ApplyGain();
  ApplySpace(rolloff);
  if (sample.IsStream())
    StartStream();
  else
  {
    alSourcei(mSource, AL_BUFFER, ALint(sample.Buffer()));
    alSourcei(mSource, AL_LOOPING, Looping() ? AL_TRUE : AL_FALSE);
  }
  if (!mPaused)
    alSourcePlay(mSource);
}

void SoundVoice::Stop()
{
  if (!mSample)
    return;
  if (mSource)
  {
    alSourceStop(mSource);
    // Detaching the buffer also empties a stream's queue; OpenAL would refuse to delete buffers
    // still in use.
    alSourcei(mSource, AL_BUFFER, 0);
  }
  if (mStreamBuffers[0])
  {
    alDeleteBuffers(kStreamBuffers, mStreamBuffers.data());
    mStreamBuffers.fill(0);
  }
  --mSample->mVoiceCount;
  mSample = nullptr;
}

void SoundVoice::SetGroup(int group, float groupGain)
{
  mGroup = group;
  SetGroupGain(groupGain);
}

void SoundVoice::SetGroupGain(float groupGain)
{
  mGroupGain = groupGain;
  ApplyGain();
}

void SoundVoice::ApplyGain()
{
  if (mSource)
    alSourcef(mSource, AL_GAIN, mVolume * mGroupGain);
}

void SoundVoice::ApplySpace(float rolloff)
{
  if (!mSource)
    return;
  if (mMode & eSound3D)
  {
    alSourcei(mSource, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(mSource, AL_REFERENCE_DISTANCE, mSample->MinDistance());
    alSourcef(mSource, AL_MAX_DISTANCE, mSample->MaxDistance());
    alSourcef(mSource, AL_ROLLOFF_FACTOR, rolloff);
    return;
  }
  // Flat: on a unit circle around the listener, the pan choosing the side.
  alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(mSource, AL_ROLLOFF_FACTOR, 0.0f);
  // The pan must lie within -1..1 or the root is not a number. A pan of 0.6 gives (0.6, 0, -0.8),
  // and 0 lies straight ahead, since OpenAL looks along -z by default.
  alSource3f(mSource, AL_POSITION, mPan, 0.0f, -std::sqrt(1.0f - mPan * mPan));
  alSource3f(mSource, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
}

bool SoundVoice::Looping() const
{
  // A count of -1 loops without end, and 0 means that the current pass is the last.
  return (mMode & eSoundLoop) && mLoopCount != 0;
}

void SoundVoice::SetPaused(bool paused)
{
  mPaused = paused;
  if (!mSource)
    return;
  if (paused)
    alSourcePause(mSource);
  else
    alSourcePlay(mSource);
}

void SoundVoice::Set3DAttributes(Fpt3 position, Fpt3 velocity)
{
  // A flat voice must keep the position that holds its pan.
  if (!mSource || !(mMode & eSound3D))
    return;
  SetMirrored(mSource, AL_POSITION, position);
  SetMirrored(mSource, AL_VELOCITY, velocity);
}

void SoundVoice::SetVolume(float volume)
{
  mVolume = std::clamp(volume, 0.0f, 1.0f);
  ApplyGain();
}

void SoundVoice::SetFrequency(float frequency)
{
  mPitch = frequency / float(mSample->SampleRate());
  if (mSource)
    alSourcef(mSource, AL_PITCH, mPitch);
}

float SoundVoice::Frequency() const
{
  return mSample != nullptr ? mPitch * float(mSample->SampleRate()) : 0.0f;
}

void SoundVoice::SetMode(uint32_t mode, float rolloff)
{
  // Whether the sound is a stream was settled at load, so that flag stays whatever the caller
  // passes.
  mMode = (mode & ~eSoundStream) | (mMode & eSoundStream);
  ApplySpace(rolloff);
  if (mSource && !mSample->IsStream())
    alSourcei(mSource, AL_LOOPING, Looping() ? AL_TRUE : AL_FALSE);
}

void SoundVoice::SetLoopCount(int count)
{
  mLoopCount = std::max(count, -1);
  if (mSource && !mSample->IsStream())
    alSourcei(mSource, AL_LOOPING, Looping() ? AL_TRUE : AL_FALSE);
}

void SoundVoice::StartStream()
{
  alGenBuffers(kStreamBuffers, mStreamBuffers.data());
  mStreamEnded = false;
  // The file stays where the last play left it.
  mSample->Stream()->Rewind();
  for (ALuint buffer : mStreamBuffers)
  {
    if (!QueueStreamBuffer(buffer))
      break;
  }
}

// Fills one buffer with the next piece of the file and queues it; false means that nothing is left
// to queue.
bool SoundVoice::QueueStreamBuffer(unsigned buffer)
{
  AudioFile& file = *mSample->Stream();
  int channels = mSample->Channels();
  mStreamSamples.resize(size_t(kStreamBufferFrames) * size_t(channels));
  int64_t read = file.Read(mStreamSamples.data(), kStreamBufferFrames, channels);
  // A loop count of 2 rewinds twice, so the sound is heard three times. A file that gives nothing
  // even after the rewind ends the stream below instead of trying forever.
  if (read == 0 && Looping() && file.Rewind())
  {
    if (mLoopCount > 0)
      --mLoopCount;
    read = file.Read(mStreamSamples.data(), kStreamBufferFrames, channels);
  }
  if (read <= 0)
  {
    mStreamEnded = true;
    return false;
  }
  alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, mStreamSamples.data(),
               ALsizei(read * channels * int64_t(sizeof(int16_t))), mSample->SampleRate());
  alSourceQueueBuffers(mSource, 1, &buffer);
  return true;
}

// A voice that has ended stops itself here, but the caller still has to retire its slot.
bool SoundVoice::Update(double elapsedSeconds)
{
  if (!mSample)
    return false;
  bool playing = !mSource ? UpdateSilent(elapsedSeconds) : mSample->IsStream() ? UpdateStream() : UpdateSource();
  if (!playing)
    Stop();
  return playing;
}

bool SoundVoice::UpdateSource()
{
  ALint state = AL_STOPPED;
  alGetSourcei(mSource, AL_SOURCE_STATE, &state);
  // A paused source reports AL_PAUSED, so it still counts as playing.
  if (state == AL_STOPPED)
    return false;
  if (Looping() && mLoopCount > 0)
  {
    ALint offset = 0;
    alGetSourcei(mSource, AL_SAMPLE_OFFSET, &offset);
    // A position lower than the last one, say 500 after 40000, means that the sound wrapped. At
    // the last counted wrap looping is switched off, and the pass under way plays to its end.
    if (offset < mLastOffset && --mLoopCount == 0)
      alSourcei(mSource, AL_LOOPING, AL_FALSE);
    mLastOffset = offset;
  }
  return true;
}

bool SoundVoice::UpdateStream()
{
  ALint processed = 0;
  alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed)
  {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(mSource, 1, &buffer);
    // After the end, finished buffers only leave the queue; Stop deletes them.
    if (!mStreamEnded)
      QueueStreamBuffer(buffer);
  }
  ALint state = AL_STOPPED;
  alGetSourcei(mSource, AL_SOURCE_STATE, &state);
  if (state != AL_STOPPED)
    return true;
  ALint queued = 0;
  alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
  // Stopped with an empty queue means that all of the stream was heard.
  if (queued == 0)
    return false;
  // The queue ran dry before it was refilled: go on from where it stopped.
  alSourcePlay(mSource);
  return true;
}

bool SoundVoice::UpdateSilent(double elapsedSeconds)
{
  // Returns before the countdown, so time spent paused is not counted.
  if (mPaused)
    return true;
  mSilentLeft -= elapsedSeconds;
  if (mSilentLeft > 0.0)
    return true;
  if (!Looping())
    return false;
  if (mLoopCount > 0)
    --mLoopCount;
  mSilentLeft = double(mSample->Frames()) / (double(mSample->SampleRate()) * mPitch);
  return true;
}
