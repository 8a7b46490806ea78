/*
 * Saves mono float samples as 16-bit WAV through libsndfile or as Ogg Vorbis through libvorbis,
 * and creates the folders for them. The WAV is written under a temporary name and renamed when
 * complete. The Ogg stream is built wholly in memory and then handed on as bytes. Both paths limit
 * samples to -1..1, so callers need not.
 */
#include "Client/ContentMaker/SoundFileWriter.h"

#include "Client/ContentMaker/ContentFile.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{
// A fixed serial number keeps the output the same from run to run; it need only be unique among
// streams sharing one file.
constexpr int kOggSerial = 0x566f7374;
constexpr float kOggQuality = 0.3f;
constexpr int kOggBlock = 1024; // frames handed to the encoder at a time

// Copies the page at once, because its pointers lead into the stream's own storage, which later
// calls reuse.
void AppendPage(std::vector<uint8_t>& bytes, const ogg_page& page)
{
  bytes.insert(bytes.end(), page.header, page.header + page.header_len);
  bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

// Encodes the samples and collects the pages. Every library structure is set up and torn down here.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& samples, int sampleRate, const std::string& title,
                                  const std::string& artist)
{
  std::vector<uint8_t> bytes;
  vorbis_info info;
  vorbis_info_init(&info);
  // One channel at a variable bit rate. A refused setup, such as an unsupported sample rate,
  // returns no bytes, which WriteOgg takes as failure.
  if (vorbis_encode_init_vbr(&info, 1, sampleRate, kOggQuality) != 0)
  {
    vorbis_info_clear(&info);
    return bytes;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", title.c_str());
  vorbis_comment_add_tag(&comment, "ARTIST", artist.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kOggSerial);
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  // Flushing closes the header pages, since Vorbis requires the audio to begin on a fresh page.
  while (ogg_stream_flush(&stream, &page) != 0)
    AppendPage(bytes, page);
  size_t next = 0;
  bool ended = false;
  while (!ended)
  {
    // 2500 samples go in as 1024, 1024 and 452, then a count of 0 marks the end. An empty input
    // goes straight to that mark.
    const size_t count = std::min(samples.size() - next, size_t(kOggBlock));
    if (count == 0)
      vorbis_analysis_wrote(&dsp, 0);
    else
    {
      float** buffer = vorbis_analysis_buffer(&dsp, int(count));
      for (size_t i = 0; i < count; ++i)
        buffer[0][i] = std::clamp(samples[next + i], -1.0f, 1.0f);
      vorbis_analysis_wrote(&dsp, int(count));
      next += count;
    }
    // One write may complete no block or several, so each stage is drained before more samples are
    // given.
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
      {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0)
        {
          AppendPage(bytes, page);
          // The encoder flags the last packet after the end mark, and the page carrying it ends
          // the outer loop.
          ended = ended || ogg_page_eos(&page) != 0;
        }
      }
    }
    if (count == 0 && !ended)
    {
      // Whatever the encoder held back after the last samples.
      while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(bytes, page);
      ended = true;
    }
  }
  // Torn down in reverse order of setup; the info goes last because the encoder state refers to
  // it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return bytes;
}
} // namespace

bool SoundFileWriter::MakeFolder(const std::string& folder)
{
  std::error_code error;
  // A folder that already exists is not an error, and the error code form reports failures without
  // throwing.
  std::filesystem::create_directories(folder, error);
  if (error)
    std::fprintf(stderr, "Could not create %s: %s\n", folder.c_str(), error.message().c_str());
  return !error;
}

bool SoundFileWriter::WriteWav(const std::string& path, const std::vector<float>& samples, int sampleRate)
{
  const std::string partial = path + ".partial";
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
  if (!file)
  {
    std::fprintf(stderr, "Could not write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // Full scale is clipped rather than wrapped.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t written = sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
  // Closing completes the header and the data, so its result counts, and the rename must wait for
  // it.
  const int closed = sf_close(file);
  std::error_code error;
  if (written == sf_count_t(samples.size()) && closed == 0)
    std::filesystem::rename(partial, path, error);
  if (written != sf_count_t(samples.size()) || closed != 0 || error)
  {
    std::fprintf(stderr, "Could not write %s\n", path.c_str());
    // Reuses the error variable, so a failed clean-up goes unreported; the result is false either
    // way.
    std::filesystem::remove(partial, error);
    return false;
  }
  return true;
}

bool SoundFileWriter::WriteOgg(const std::string& path, const std::vector<float>& samples, int sampleRate,
                               const std::string& title, const std::string& artist)
{
  const std::vector<uint8_t> bytes = EncodeVorbis(samples, sampleRate, title, artist);
  if (bytes.empty())
  {
    std::fprintf(stderr, "Could not encode %s\n", path.c_str());
    return false;
  }
  return WriteContentFile(path, bytes);
}
