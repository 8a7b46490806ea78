/*
 * Decodes sound files through libsndfile into 16-bit samples, mixed down to one channel or laid
 * out as two. Open keeps a file only when its format is within the limits; the other methods need
 * the handle it leaves and return 0 or false without one. Each Read continues where the last one
 * stopped, until Rewind returns to the first frame.
 */
#include "Platform/Sound/AudioFile.h"

#include "Platform/Sound/SoundResult.h"

#include <sndfile.h>

#include <algorithm>

// Ties closing the file to the handle's lifetime, so a rejected file is closed by the reset in
// Open.
struct AudioFile::Handle
{
  SNDFILE* mFile = nullptr;
  ~Handle()
  {
    if (mFile)
      sf_close(mFile);
  }
};

AudioFile::AudioFile() = default;
AudioFile::~AudioFile() = default;

int AudioFile::Open(const std::string& path, std::string& reason)
{
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
  {
    // With a null file, libsndfile describes the failure of the latest open.
    reason = sf_strerror(nullptr);
    return eSoundFileUnreadable;
  }
  mHandle = std::make_unique<Handle>();
  mHandle->mFile = file;
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxSampleRate ||
      info.frames < 1)
  {
    reason = "unsupported format (" + std::to_string(info.channels) + " channels, " +
             std::to_string(info.samplerate) + " Hz, " + std::to_string(info.frames) + " frames)";
    mHandle.reset();
    return eSoundFileUnreadable;
  }
  mFrames = info.frames;
  mChannels = info.channels;
  mSampleRate = info.samplerate;
  return eSoundOk;
}

int64_t AudioFile::Read(int16_t* out, int64_t frames, int outChannels)
{
  if (!mHandle || frames <= 0)
    return 0;
  mScratch.resize(size_t(frames) * size_t(mChannels));
  sf_count_t read = sf_readf_short(mHandle->mFile, mScratch.data(), frames);
  if (read <= 0)
    return 0;
  const int16_t* in = mScratch.data();
  for (sf_count_t frame = 0; frame < read; ++frame, in += mChannels)
  {
    // For one channel, all channels of the frame are averaged: 100 and 51 give 75. Otherwise two
    // samples are written per frame, so out needs room for twice the frames; mono goes to both
    // sides, and channels past the second are left out.
    if (outChannels == 1)
    {
      int sum = 0;
      for (int c = 0; c < mChannels; ++c)
        sum += in[c];
      *out++ = int16_t(sum / mChannels);
    }
    else
    {
      *out++ = in[0];
      *out++ = in[mChannels > 1 ? 1 : 0];
    }
  }
  return read;
}

bool AudioFile::Rewind()
{
  return mHandle && sf_seek(mHandle->mFile, 0, SEEK_SET) == 0;
}

bool AudioFile::GetTag(Tag tag, std::string& text) const
{
  if (!mHandle)
    return false;
  const char* value = sf_get_string(mHandle->mFile, tag == eTitle ? SF_STR_TITLE : SF_STR_ARTIST);
  if (!value)
    return false;
  // Longer tags are cut at kMaxTagBytes.
  text.assign(value, std::min(std::char_traits<char>::length(value), kMaxTagBytes));
  return true;
}
