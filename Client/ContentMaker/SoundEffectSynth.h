#pragma once
// The game's default sound effects, synthesized into sounds/ of the content folder (beside the
// start-up script's Sounds.as once staged) as 16-bit mono WAV files named after the sound
// ("sounds/Console Click.wav", which scripts name "Sounds\Console Click.wav"): the interface clicks, footsteps
// on ground and in water, the underwater hum, mining, placing and a refused edit, pickups, jump,
// landing, brake, the flashlight's switch, grapple, wind, a death tumble, the objective chime, an explosion, bullet impacts per kind
// of surface, the weapons' shots and swings, and the first quest's voice. Each is a recipe of a
// pitched tone and filtered noise under an envelope, repeated for steps; loops are written
// whole, without fades. The noise comes from fixed seeds, so the same call always writes the same
// bytes.

#include <string>

class SoundEffectSynth
{
public:
  static constexpr int kSampleRate = 22050;

  // Writes them below the content folder (ending in "/"). 0, or -1 with a line on stderr.
  static int SynthesizeAll(const std::string& folder);
};
