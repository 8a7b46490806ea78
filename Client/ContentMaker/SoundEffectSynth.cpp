/*
 * Turns a table of recipes into mono sample buffers, one WAV file a recipe, and adds one
 * spoken-like sound built by its own routine. For a recipe, the name picks the noise seed and the
 * file name, and the numbers drive a sine tone and filtered noise under a repeating envelope.
 * Samples are made in memory first and may go past full scale, since the WAV writer clips them. A
 * sound that fails to write ends the run.
 */
#include "Client/ContentMaker/SoundEffectSynth.h"

#include "Client/ContentMaker/PaintSequence.h"
#include "Client/ContentMaker/SoundFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// One effect. A pulse starts `mPulses` times a second (0: once); each pulse rises over mAttack
// seconds and decays with the time constant mDecay (0: holds, for loops). The tone slides from
// mToneStart to mToneEnd Hz over a pulse; the noise passes a one-pole low-pass of coefficient
// mNoiseColour (near 0 deep rumble, 1 hiss).
struct Recipe
{
  const char* mName;
  float mSeconds;
  float mToneStart;
  float mToneEnd;
  float mToneLevel;
  float mNoiseLevel;
  float mNoiseColour;
  float mAttack;
  float mDecay;
  // The pulse length is the inverse: 8 a second over 0.25 seconds gives two pulses of 0.125
  // seconds. The last pulse is cut short when the length is not a whole number of pulses.
  float mPulses;
};

// Sorted by name.
constexpr Recipe kRecipes[] = {
  {"Advanced Edit Pick Off2D", 0.08f, 1100.0f, 800.0f, 0.35f, 0.2f, 0.7f, 0.001f, 0.02f, 0.0f},
  {"Advanced Edit Pick On2D", 0.08f, 1200.0f, 1600.0f, 0.35f, 0.2f, 0.7f, 0.001f, 0.02f, 0.0f},
  {"Ammobox Pickup", 0.25f, 900.0f, 1400.0f, 0.35f, 0.25f, 0.6f, 0.002f, 0.05f, 8.0f},
  {"Ammobox Pickup2D", 0.25f, 900.0f, 1400.0f, 0.35f, 0.25f, 0.6f, 0.002f, 0.05f, 8.0f},
  {"ArmorEquip", 0.35f, 260.0f, 420.0f, 0.3f, 0.5f, 0.4f, 0.003f, 0.1f, 6.0f},
  {"ArmorEquip2D", 0.35f, 260.0f, 420.0f, 0.3f, 0.5f, 0.4f, 0.003f, 0.1f, 6.0f},
  {"ArmorRemove", 0.3f, 380.0f, 240.0f, 0.3f, 0.5f, 0.4f, 0.003f, 0.1f, 6.0f},
  {"ArmorRemove2D", 0.3f, 380.0f, 240.0f, 0.3f, 0.5f, 0.4f, 0.003f, 0.1f, 6.0f},
  {"Brake2D", 0.6f, 0.0f, 0.0f, 0.0f, 0.5f, 0.9f, 0.02f, 0.25f, 0.0f},
  {"Button Click2D", 0.06f, 2200.0f, 1800.0f, 0.4f, 0.2f, 0.8f, 0.001f, 0.012f, 0.0f},
  {"Console Chat Click", 0.08f, 1400.0f, 1600.0f, 0.4f, 0.1f, 0.8f, 0.001f, 0.02f, 0.0f},
  {"Console Click", 0.05f, 3000.0f, 2600.0f, 0.3f, 0.2f, 0.9f, 0.001f, 0.008f, 0.0f},
  {"Crafting Complete", 0.5f, 520.0f, 780.0f, 0.5f, 0.1f, 0.3f, 0.005f, 0.2f, 2.0f},
  {"Crafting Complete2D", 0.5f, 520.0f, 780.0f, 0.5f, 0.1f, 0.3f, 0.005f, 0.2f, 2.0f},
  {"Death", 1.2f, 240.0f, 70.0f, 0.6f, 0.3f, 0.2f, 0.01f, 0.5f, 0.0f},
  {"Death Tumble2D", 1.5f, 160.0f, 40.0f, 0.5f, 0.4f, 0.15f, 0.01f, 0.6f, 0.0f},
  {"Death2D", 1.2f, 240.0f, 70.0f, 0.6f, 0.3f, 0.2f, 0.01f, 0.5f, 0.0f},
  {"Drop", 0.3f, 130.0f, 70.0f, 0.4f, 0.6f, 0.2f, 0.002f, 0.08f, 0.0f},
  {"Drop2D", 0.3f, 130.0f, 70.0f, 0.4f, 0.6f, 0.2f, 0.002f, 0.08f, 0.0f},
  {"Eating", 0.6f, 180.0f, 140.0f, 0.1f, 0.5f, 0.5f, 0.004f, 0.06f, 5.0f},
  {"Explosion", 2.0f, 60.0f, 25.0f, 0.5f, 0.9f, 0.08f, 0.005f, 0.5f, 0.0f},
  {"Flashlight Off2D", 0.08f, 900.0f, 700.0f, 0.35f, 0.3f, 0.7f, 0.001f, 0.015f, 0.0f},
  {"Flashlight On2D", 0.08f, 1300.0f, 1500.0f, 0.35f, 0.3f, 0.7f, 0.001f, 0.015f, 0.0f},
  {"Grapple2D", 0.5f, 300.0f, 1200.0f, 0.3f, 0.3f, 0.7f, 0.005f, 0.2f, 0.0f},
  {"Gun Fire Failure2D", 0.12f, 1800.0f, 1500.0f, 0.3f, 0.5f, 0.85f, 0.0005f, 0.03f, 0.0f},
  {"Hurt", 0.35f, 320.0f, 180.0f, 0.5f, 0.3f, 0.2f, 0.002f, 0.12f, 0.0f},
  {"Impact Dirt", 0.25f, 120.0f, 80.0f, 0.3f, 0.6f, 0.2f, 0.001f, 0.06f, 0.0f},
  {"Impact Flesh", 0.2f, 180.0f, 90.0f, 0.5f, 0.4f, 0.12f, 0.001f, 0.04f, 0.0f},
  {"Impact Metal", 0.6f, 2400.0f, 2300.0f, 0.4f, 0.3f, 0.9f, 0.0005f, 0.15f, 0.0f},
  {"Impact Stone", 0.3f, 700.0f, 500.0f, 0.3f, 0.5f, 0.6f, 0.0005f, 0.05f, 0.0f},
  {"Impact Wood", 0.3f, 420.0f, 380.0f, 0.45f, 0.3f, 0.35f, 0.0005f, 0.06f, 0.0f},
  {"Jump", 0.2f, 200.0f, 120.0f, 0.3f, 0.4f, 0.3f, 0.003f, 0.05f, 0.0f},
  {"Jump2D", 0.2f, 200.0f, 120.0f, 0.3f, 0.4f, 0.3f, 0.003f, 0.05f, 0.0f},
  {"Knife Swing", 0.3f, 0.0f, 0.0f, 0.0f, 0.6f, 0.75f, 0.06f, 0.08f, 0.0f},
  {"Landing2D", 0.3f, 110.0f, 60.0f, 0.4f, 0.6f, 0.2f, 0.002f, 0.07f, 0.0f},
  {"Material Mining", 0.4f, 500.0f, 300.0f, 0.25f, 0.7f, 0.45f, 0.001f, 0.1f, 0.0f},
  {"Material Mining Failure2D", 0.25f, 220.0f, 160.0f, 0.5f, 0.1f, 0.3f, 0.002f, 0.08f, 0.0f},
  {"Material Mining2D", 0.4f, 500.0f, 300.0f, 0.25f, 0.7f, 0.45f, 0.001f, 0.1f, 0.0f},
  {"Material Place", 0.35f, 150.0f, 110.0f, 0.35f, 0.6f, 0.2f, 0.002f, 0.09f, 0.0f},
  {"Material Place2D", 0.35f, 150.0f, 110.0f, 0.35f, 0.6f, 0.2f, 0.002f, 0.09f, 0.0f},
  {"Ocean", 8.0f, 0.0f, 0.0f, 0.0f, 0.6f, 0.12f, 0.8f, 1.5f, 0.25f},
  {"Pistol Shot", 0.7f, 140.0f, 60.0f, 0.4f, 0.9f, 0.5f, 0.0005f, 0.12f, 0.0f},
  {"Quest Objective Complete", 0.9f, 660.0f, 990.0f, 0.5f, 0.0f, 0.0f, 0.01f, 0.35f, 0.0f},
  {"Running", 1.0f, 90.0f, 70.0f, 0.25f, 0.5f, 0.25f, 0.005f, 0.06f, 3.0f},
  {"Running2D", 1.0f, 90.0f, 70.0f, 0.25f, 0.5f, 0.25f, 0.005f, 0.06f, 3.0f},
  {"UnderWater2D", 3.0f, 55.0f, 55.0f, 0.15f, 0.5f, 0.03f, 0.0f, 0.0f, 0.0f},
  {"WaterWalking2D", 1.0f, 0.0f, 0.0f, 0.0f, 0.6f, 0.55f, 0.03f, 0.12f, 3.0f},
  {"WeaponSwap2D", 0.3f, 600.0f, 900.0f, 0.25f, 0.5f, 0.7f, 0.002f, 0.06f, 2.0f},
  {"Wind2D", 4.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.05f, 0.0f, 0.0f, 0.0f},
};

// Each sound's noise seed comes from its name (FNV-1a), so adding a sound changes no other.
uint32_t NameSeed(const char* name)
{
  // The name alone decides the seed, so "Drop" and "Drop2D" share their numbers yet differ in
  // noise, and renaming a sound changes its noise as well as its file.
  uint32_t hash = 2166136261u;
  // The cast to an unsigned byte keeps the hash the same whether or not plain char is signed.
  for (const char* c = name; *c != 0; ++c)
    hash = (hash ^ uint8_t(*c)) * 16777619u;
  return hash;
}

// Runs one recipe frame by frame. The tone's phase and the noise filter carry over from pulse to
// pulse; only the envelope and the pitch slide start again.
std::vector<float> Synthesize(const Recipe& recipe, uint32_t seed)
{
  // The fraction is dropped: 0.25 seconds at 22050 gives 5512 frames.
  const int frames = int(recipe.mSeconds * SoundEffectSynth::kSampleRate);
  // Without pulses the whole sound is one pulse, so the slide takes its full length and the
  // division by zero is avoided.
  const float pulseLength = recipe.mPulses > 0.0f ? 1.0f / recipe.mPulses : recipe.mSeconds;
  PaintSequence random(seed);
  std::vector<float> samples(static_cast<size_t>(frames));
  float noise = 0.0f;
  float phase = 0.0f;
  for (int frame = 0; frame < frames; ++frame)
  {
    const float time = float(frame) / SoundEffectSynth::kSampleRate;
    // For "Ammobox Pickup" at 0.2 seconds this is 0.075, so the attack is over, the decay stands
    // at exp(-1.5), about 0.22, and the tone has slid to 1200 Hz.
    const float inPulse = std::fmod(time, pulseLength);
    const float rise = recipe.mAttack > 0.0f ? std::min(1.0f, inPulse / recipe.mAttack) : 1.0f;
    // The decay counts from the start of the pulse, not from the end of the attack, so a long
    // attack lowers the peak.
    const float fall = recipe.mDecay > 0.0f ? std::exp(-inPulse / recipe.mDecay) : 1.0f;
    const float frequency = recipe.mToneStart + (recipe.mToneEnd - recipe.mToneStart) * (inPulse / pulseLength);
    // The phase is counted in turns and summed step by step, so the wave stays unbroken while the
    // frequency slides. Keeping it below 1 preserves float precision in long sounds.
    phase = std::fmod(phase + frequency / SoundEffectSynth::kSampleRate, 1.0f);
    // Moves the noise part of the way towards a fresh random value in -1 to 1. A coefficient of 1
    // takes the value as it is, and 0 leaves the noise silent.
    noise += recipe.mNoiseColour * ((random.Next() * 2.0f - 1.0f) - noise);
    const float tone = std::sin(phase * kTwoPi) * recipe.mToneLevel;
    // The levels may add up to more than 1, as in "Explosion" with 0.5 and 0.9.
    samples[size_t(frame)] = (tone + noise * recipe.mNoiseLevel) * rise * fall;
  }
  return samples;
}

// The first quest's greeting: a few syllables of a buzzing voice whose two formants move from
// vowel to vowel, falling in pitch like a spoken sentence.
std::vector<float> Voice()
{
  struct Vowel
  {
    // The centres, in Hz, of the two bands of harmonics that are let through.
    float mFirst;
    float mSecond;
  };
  constexpr Vowel kSyllables[] = {{700, 1200}, {300, 2300}, {500, 900}, {650, 1700}, {350, 800}, {400, 2000}};
  constexpr float kSyllableSeconds = 0.28f;
  // At the highest pitch, 140 Hz, the top harmonic is 4200 Hz: above the highest formant, 2300,
  // and well below half the sample rate, so nothing folds back.
  constexpr int kHarmonics = 30;
  const int syllableFrames = int(kSyllableSeconds * SoundEffectSynth::kSampleRate);
  const int count = int(std::size(kSyllables));
  // The length is an exact multiple of the syllable length (6 times 6174 frames), which keeps the
  // syllable index below inside the table.
  std::vector<float> samples(size_t(syllableFrames * count));
  float phase = 0.0f;
  for (int frame = 0; frame < int(samples.size()); ++frame)
  {
    const int syllable = frame / syllableFrames;
    const float within = float(frame % syllableFrames) / float(syllableFrames);
    // Falls evenly from 140 Hz to nearly 110 Hz over the whole phrase, not within a syllable.
    const float pitch = 140.0f - 30.0f * float(frame) / float(samples.size());
    phase = std::fmod(phase + pitch / SoundEffectSynth::kSampleRate, 1.0f);
    const Vowel& vowel = kSyllables[syllable];
    float sum = 0.0f;
    for (int harmonic = 1; harmonic <= kHarmonics; ++harmonic)
    {
      const float frequency = pitch * float(harmonic);
      // A bell curve around the formant. At 140 Hz the first vowel's fifth harmonic sits exactly
      // on 700 and gets the full weight of 1 from this band.
      const float first = std::exp(-std::pow((frequency - vowel.mFirst) / 120.0f, 2.0f));
      const float second = 0.6f * std::exp(-std::pow((frequency - vowel.mSecond) / 180.0f, 2.0f));
      // Wrapping the phase at 1 does no harm here, because a whole harmonic number turns a full
      // turn into full turns.
      sum += (first + second) * std::sin(phase * kTwoPi * float(harmonic));
    }
    // Half a sine: silent at both ends of a syllable, which hides the sudden change of formants
    // between vowels.
    const float envelope = std::sin(within * std::numbers::pi_v<float>);
    samples[size_t(frame)] = 0.3f * sum * envelope;
  }
  return samples;
}
} // namespace

int SoundEffectSynth::SynthesizeAll(const std::string& folder)
{
  const std::string sounds = folder + "sounds/";
  // The folder must exist before the first file is opened in it.
  if (!SoundFileWriter::MakeFolder(sounds))
    return -1;
  // The helpers have already put their message on stderr when they fail, so this only passes the
  // failure on. Files written before it stay in place.
  for (const Recipe& recipe : kRecipes)
    if (!SoundFileWriter::WriteWav(sounds + recipe.mName + ".wav", Synthesize(recipe, NameSeed(recipe.mName)),
                                   kSampleRate))
      return -1;
  return SoundFileWriter::WriteWav(sounds + "Quest Game Start.wav", Voice(), kSampleRate) ? 0 : -1;
}
