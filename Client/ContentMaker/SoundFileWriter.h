#pragma once
// Writing made sounds: mono samples (-1 to 1, clipped beyond) as 16-bit WAV through libsndfile or
// as Ogg Vorbis through libvorbis with a fixed stream serial number, so the same samples always
// give the same bytes. Files are written under a temporary name and renamed.

#include <string>
#include <vector>

class SoundFileWriter
{
public:
  // Creates the folder and its parents; false, with a line on stderr, when it cannot.
  static bool MakeFolder(const std::string& folder);
  // False, with a line on stderr, when the file cannot be written.
  static bool WriteWav(const std::string& path, const std::vector<float>& samples, int sampleRate);
  // The title and artist go into the stream's comments (players show them).
  static bool WriteOgg(const std::string& path, const std::vector<float>& samples, int sampleRate,
                       const std::string& title, const std::string& artist);
};
