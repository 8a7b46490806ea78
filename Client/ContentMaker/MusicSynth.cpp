#include "Client/ContentMaker/MusicSynth.h"

#include "Client/ContentMaker/PaintSequence.h"
#include "Client/ContentMaker/SoundFileWriter.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr const char* kArtist = "Vostrel";
constexpr int kChordNotes = 3;
constexpr int kPentatonic[] = {0, 2, 4, 7, 9};

// One piece: its root (a MIDI note), tempo, the chords' roots in semitones above the root (each
// held for a bar of four beats, minor chords where flagged), bars and seed of the melody.
struct Piece
{
  const char* mFile;
  const char* mTitle;
  int mRoot;
  float mBeatsPerMinute;
  int mChords[4];
  bool mMinor[4];
  int mBars;
  uint32_t mSeed;
};

constexpr Piece kPieces[] = {
  {"Death.ogg", "Fading Light", 45, 60.0f, {0, 5, 3, 7}, {true, true, false, false}, 4, 7u},
  {"Game.ogg", "Open Ground", 50, 84.0f, {0, 7, 9, 5}, {false, false, true, false}, 12, 11u},
  {"Intro.ogg", "First Light", 48, 72.0f, {0, 9, 5, 7}, {false, true, false, false}, 8, 3u},
};

float Frequency(int midiNote)
{
  return 440.0f * std::pow(2.0f, float(midiNote - 69) / 12.0f);
}

// Adds a sine note with the given attack and decay time constants into the samples.
void AddNote(std::vector<float>& samples, float start, float seconds, float frequency, float level, float attack,
             float decay)
{
  const int first = int(start * MusicSynth::kSampleRate);
  const int count = int(seconds * MusicSynth::kSampleRate);
  for (int i = 0; i < count && first + i < int(samples.size()); ++i)
  {
    const float time = float(i) / MusicSynth::kSampleRate;
    const float envelope = std::min(1.0f, time / attack) * std::exp(-time / decay) *
                           std::min(1.0f, (seconds - time) / 0.05f); // no click at the note's end
    const float tone = std::sin(kTwoPi * frequency * time) + 0.25f * std::sin(2.0f * kTwoPi * frequency * time);
    samples[size_t(first + i)] += level * envelope * tone;
  }
}

std::vector<float> Play(const Piece& piece)
{
  const float beat = 60.0f / piece.mBeatsPerMinute;
  const float bar = 4.0f * beat;
  std::vector<float> samples(size_t((float(piece.mBars) * bar + 2.0f) * MusicSynth::kSampleRate), 0.0f);
  PaintSequence random(piece.mSeed);
  for (int index = 0; index < piece.mBars; ++index)
  {
    const float start = float(index) * bar;
    const int chord = piece.mRoot + piece.mChords[index % 4];
    const int third = piece.mMinor[index % 4] ? 3 : 4;
    const int notes[kChordNotes] = {chord, chord + third, chord + 7};
    for (int note : notes)
      AddNote(samples, start, bar + 0.5f, Frequency(note + 12), 0.08f, 0.4f, 4.0f);
    AddNote(samples, start, bar, Frequency(chord - 12), 0.18f, 0.02f, 1.5f);
    // The melody: a note on most beats and some half beats, from the scale above the root.
    for (int step = 0; step < 8; ++step)
    {
      if (random.Next() < 0.35f)
        continue;
      const int degree = int(random.Next() * float(std::size(kPentatonic)));
      const int octave = random.Next() < 0.3f ? 36 : 24;
      AddNote(samples, start + float(step) * beat * 0.5f, beat * 1.5f,
              Frequency(piece.mRoot + octave + kPentatonic[degree]), 0.12f, 0.005f, 0.35f);
    }
  }
  return samples;
}
} // namespace

int MusicSynth::SynthesizeAll(const std::string& folder)
{
  const std::string music = folder + "Music/";
  if (!SoundFileWriter::MakeFolder(music))
    return -1;
  for (const Piece& piece : kPieces)
    if (!SoundFileWriter::WriteOgg(music + piece.mFile, Play(piece), kSampleRate, piece.mTitle, kArtist))
      return -1;
  return 0;
}
