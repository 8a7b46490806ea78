#pragma once
// The game's default music, synthesized into Music/ of the content folder as Ogg Vorbis:
// "Intro.ogg" (the front end's), "Game.ogg" (the music in game) and "Death.ogg" (after the player
// dies). Each is a short piece of soft chords, a bass line and a plucked melody picked from a
// pentatonic scale with a fixed seed, so the same call always writes the same bytes. The titles
// and the artist go into the files' tags.

#include <string>

class MusicSynth
{
public:
  static constexpr int kSampleRate = 22050;

  // Writes them below the content folder (ending in "/"). 0, or -1 with a line on stderr.
  static int SynthesizeAll(const std::string& folder);
};
