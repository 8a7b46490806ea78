#pragma once
// Audio files that tests make for themselves through libsndfile: sine tones in WAV or FLAC with
// optional title and artist tags, and the analysis of what an output wrote (level and the
// strongest frequency). Link PkgConfig::SNDFILE.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

// Built by chaining: Tone().Seconds(2).Flac().Title("T").
struct Tone
{
  Tone& Seconds(double seconds) { mSeconds = seconds; return *this; }
  Tone& Amplitude(double amplitude) { mAmplitude = amplitude; return *this; }
  Tone& SampleRate(int rate) { mSampleRate = rate; return *this; }
  Tone& Stereo() { mChannels = 2; return *this; }
  Tone& Flac() { mFormat = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; return *this; }
  Tone& Title(std::string title) { mTitle = std::move(title); return *this; }
  Tone& Artist(std::string artist) { mArtist = std::move(artist); return *this; }

  double mFrequency = 440.0;
  double mSeconds = 0.25;
  double mAmplitude = 0.5;
  int mSampleRate = 44100;
  int mChannels = 1;
  int mFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::string mTitle;
  std::string mArtist;
};

// False when libsndfile could not write the file.
inline bool WriteTone(const std::string& path, const Tone& tone)
{
  SF_INFO info{};
  info.samplerate = tone.mSampleRate;
  info.channels = tone.mChannels;
  info.format = tone.mFormat;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    return false;
  if (!tone.mTitle.empty())
    sf_set_string(file, SF_STR_TITLE, tone.mTitle.c_str());
  if (!tone.mArtist.empty())
    sf_set_string(file, SF_STR_ARTIST, tone.mArtist.c_str());
  auto frames = sf_count_t(tone.mSeconds * tone.mSampleRate);
  std::vector<float> samples(size_t(frames) * size_t(tone.mChannels));
  for (sf_count_t i = 0; i < frames; ++i)
  {
    double value = tone.mAmplitude * std::sin(2.0 * std::numbers::pi * tone.mFrequency * double(i) / tone.mSampleRate);
    for (int c = 0; c < tone.mChannels; ++c)
      samples[size_t(i) * size_t(tone.mChannels) + size_t(c)] = float(value);
  }
  bool written = sf_writef_float(file, samples.data(), frames) == frames;
  sf_close(file);
  return written;
}

// A recording read back as one channel (the channels averaged).
struct Recording
{
  std::vector<double> mSamples;
  int mSampleRate = 0;

  static Recording Read(const std::string& path)
  {
    Recording recording;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
      return recording;
    std::vector<double> frames(size_t(info.frames) * size_t(info.channels));
    sf_count_t read = sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    recording.mSampleRate = info.samplerate;
    for (sf_count_t i = 0; i < read; ++i)
    {
      double sum = 0.0;
      for (int c = 0; c < info.channels; ++c)
        sum += frames[size_t(i) * size_t(info.channels) + size_t(c)];
      recording.mSamples.push_back(sum / info.channels);
    }
    return recording;
  }

  // Root mean square of the whole recording.
  double Rms() const
  {
    double sum = 0.0;
    for (double s : mSamples)
      sum += s * s;
    return mSamples.empty() ? 0.0 : std::sqrt(sum / double(mSamples.size()));
  }

  // The magnitude of one frequency summed over the recording (Goertzel): proportional to the
  // tone's amplitude and to how long it sounds, whatever silence surrounds it.
  double Magnitude(double frequency) const
  {
    double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / mSampleRate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (double s : mSamples)
    {
      double current = s + coefficient * previous - beforePrevious;
      beforePrevious = previous;
      previous = current;
    }
    double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return std::sqrt(std::max(power, 0.0));
  }

  // The first and one past the last frame of the longest unbroken run of 10 ms windows where one
  // frequency sounds (RMS above 0.05) and dominates another (4 times its magnitude): a tone's clip,
  // not a short sound of the game's that happens to peak there for a window or two. First is
  // SIZE_MAX when no window does.
  std::pair<size_t, size_t> DominantSpan(double frequency, double other) const
  {
    const size_t window = size_t(mSampleRate / 100);
    std::pair<size_t, size_t> longest{SIZE_MAX, 0};
    size_t runFirst = SIZE_MAX;
    for (size_t start = 0; window > 0 && start + window <= mSamples.size(); start += window)
    {
      Recording part;
      part.mSampleRate = mSampleRate;
      part.mSamples.assign(mSamples.begin() + std::ptrdiff_t(start), mSamples.begin() + std::ptrdiff_t(start + window));
      if (part.Rms() <= 0.05 || part.Magnitude(frequency) <= 4.0 * part.Magnitude(other))
      {
        runFirst = SIZE_MAX;
        continue;
      }
      if (runFirst == SIZE_MAX)
        runFirst = start;
      if (longest.first == SIZE_MAX || start + window - runFirst > longest.second - longest.first)
        longest = {runFirst, start + window};
    }
    return longest;
  }

  // The strongest frequency between `from` and `to`, searched in `step` Hz.
  double Peak(double from, double to, double step) const
  {
    double best = from;
    double bestMagnitude = -1.0;
    for (double f = from; f <= to; f += step)
    {
      double magnitude = Magnitude(f);
      if (magnitude > bestMagnitude)
      {
        bestMagnitude = magnitude;
        best = f;
      }
    }
    return best;
  }
};
