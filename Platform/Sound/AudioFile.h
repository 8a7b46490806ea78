#pragma once
// One audio file open for reading: its format, its title and artist tags, and its samples as
// 16-bit integers mixed to one or two channels. Files come from servers, so anything libsndfile
// cannot read, or whose format is out of range, is refused at Open. Any thread, one at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioFile
{
public:
  enum Tag
  {
    eTitle,
    eArtist,
  };
  // Tag texts longer than this are cut.
  static constexpr size_t kMaxTagBytes = 256;
  static constexpr int kMaxChannels = 64;
  static constexpr int kMaxSampleRate = 768000;

  AudioFile();
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // eSoundOk, or eSoundFileUnreadable with the reason in `reason`.
  int Open(const std::string& path, std::string& reason);

  // Frames as the file's header gives them (a truncated file may hold fewer).
  int64_t Frames() const { return mFrames; }
  int Channels() const { return mChannels; }
  int SampleRate() const { return mSampleRate; }

  // Reads up to `frames` frames into `out` (frames x outChannels values), mixing the file's
  // channels to outChannels (1 or 2). The frames read: fewer at the end, 0 past it or on a
  // read error.
  int64_t Read(int16_t* out, int64_t frames, int outChannels);
  // Back to the first frame; false when the file cannot seek.
  bool Rewind();
  // The tag's text, cut at kMaxTagBytes; false when the file has none.
  bool GetTag(Tag tag, std::string& text) const;

private:
  struct Handle;
  std::unique_ptr<Handle> mHandle;
  int64_t mFrames = 0;
  int mChannels = 0;
  int mSampleRate = 0;
  std::vector<int16_t> mScratch;
};
