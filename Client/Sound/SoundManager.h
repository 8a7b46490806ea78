#pragma once
// The client's sound (script global gSound): the sound output and its four groups, the table of
// sound definitions that scripts declare, a ring of channels for fire-and-forget sounds, and the
// sound objects whose voices follow their owners. Each frame it moves those voices, ramps the
// group volumes (lowering ambient, effects and music while quest speech waits) and puts the
// listener at the camera.
//
// Created and initialised by start-up, emptied by ClearSounds at each game start, released at
// shutdown. Without an output device everything works and nothing is heard. Main thread only.

#include "Platform/Sound/SoundSystem.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Protocol/UserMessages.h"

#include <angelscript.h>

#include <memory>
#include <string>
#include <vector>

class SettingsFile;
class SoundChannel;
class SoundFile;
class SoundObject;

// 0 for success; otherwise logs "Fmod Error: " + the result's text + ":" + the number and
// returns -1.
int FModErrorCheck(int result);

class SoundManager
{
public:
  enum Group
  {
    eAmbient,
    eEffects,
    eMusic,
    eVoice,
    kGroupCount,
  };
  // Doppler 1 / 3.28 at 3.28 world units a metre.
  static constexpr float kDopplerScale = 0.30487806f;
  static constexpr float kDistanceFactor = 3.28f;
  static constexpr float kRolloffScale = 1.0f;
  // Ramps slower than this per second still move.
  static constexpr float kMinRampRate = 0.01f;
  // A ramp within this of its target has arrived.
  static constexpr double kArrivedDistance = 0.01;

  // The one-shot ring gets "One Shot Sound Channels" slots, at least one.
  explicit SoundManager(const SettingsFile& settings);
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Opens the output (silent without a device), the groups and the volumes; 0 or negative.
  int Initialize(const SettingsFile& settings);
  // Tracked voices, volume ramps, group volumes, listener (from the camera's rows right, up,
  // forward, position) and the output's update. The first failing group volume, else 0.
  int Update(float dt, const Matrix& camera);

  // Script: adds a copy of the definition, resets the script's record to the defaults and
  // releases the script's handle. A file that cannot be loaded is logged and dropped.
  void AddSound(SoundFile* file);
  // The first definition of that name in any letter case, or null (logged).
  SoundFile* GetSound(const std::string& name);
  // The same for a name that content may leave empty (a creature's steps, a weapon's attack, an
  // impact): an empty name is a silent sound, null without a log line.
  SoundFile* GetSoundIfNamed(const std::string& name);
  int PlayOneShotSound(SoundFile* sound, Fpt3 position, Fpt3 velocity);
  int PlayOneShotSound2D(SoundFile* sound);
  // The named sound once, flat (the interface's clicks); an unknown name is logged.
  void PlayNamedSound2D(const std::string& name);
  // The server's sound messages: a one-shot by name, at a place or flat. An unknown name is
  // logged at detail level and plays nothing.
  void ReceiveSound3D(const UserMessages::Sound3DPacket& message);
  void ReceiveSound2D(const UserMessages::Sound2DPacket& message);
  // Sound objects whose voices follow their owners each frame; listed once, not owned. A sound
  // object leaves the list when it stops or dies.
  void TrackSoundObject(SoundObject* object);
  void UntrackSoundObject(SoundObject* object);
  const std::vector<SoundObject*>& TrackedSoundObjects() const { return mTracked; }
  // Stops every voice of every definition and deletes the definitions.
  void ClearSounds();
  // Shutdown: definitions, one-shot voices, the output.
  void Release();

  SoundSystem& System() { return *mSystem; }
  int Group(int group) const { return mGroups[size_t(group)]; }
  const std::vector<std::unique_ptr<SoundFile>>& Sounds() const { return mSounds; }
  size_t OneShotSlots() const { return mOneShots.size(); }
  unsigned NextOneShotSlot() const { return mNextOneShot; }
  SoundChannel& OneShotChannel(size_t slot) { return *mOneShots[slot]; }
  Fpt3 ListenerVelocity() const { return mListenerVelocity; }

  // SoundFile, SoundChannel, SoundObject, SoundManager and gSound, after "ObjectRef"; the first
  // negative result.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // Targets outside speech and during it (0..1), written by the audio options, which then set
  // mVolumesChanged.
  float mAmbientVolume = 0.0f;
  float mEffectsVolume = 0.0f;
  float mMusicVolume = 0.0f;
  float mAmbientVolumeDuringVoice = 0.0f;
  float mEffectsVolumeDuringVoice = 0.0f;
  float mMusicVolumeDuringVoice = 0.0f;
  // The ramped volumes the groups get.
  float mCurrentAmbientVolume = 0.0f;
  float mCurrentEffectsVolume = 0.0f;
  float mCurrentMusicVolume = 0.0f;
  float mVoiceVolume = 0.0f;
  bool mVoiceReady = false;
  bool mVoicePending = false;
  bool mVolumesChanged = false;

private:
  SoundFile* ScriptGetSound(const std::string& name);
  void LoadSound(SoundFile& sound);
  // Moves the current volume toward its target; true when it has arrived.
  bool Ramp(float& current, float normal, float duringVoice, float dt) const;
  void UpdateListener(float dt, const Matrix& camera);
  int PlayOneShot(SoundFile* sound, bool flat, Fpt3 position, Fpt3 velocity);

  std::vector<std::unique_ptr<SoundChannel>> mOneShots;
  std::vector<std::unique_ptr<SoundFile>> mSounds;
  std::vector<SoundObject*> mTracked;
  int mGroups[kGroupCount] = {-1, -1, -1, -1};
  unsigned mNextOneShot = 0;
  std::unique_ptr<SoundSystem> mSystem;
  Fpt3 mListenerPosition;
  Fpt3 mListenerVelocity;
};

// The one sound manager; null before start-up creates it and after shutdown.
extern SoundManager* gSound;
