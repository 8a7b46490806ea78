#pragma once
// The background music (script global gMusic): the tracks scripts declare, played in order with
// a random pause between two; other tracks while the local player is dead; an intro track at
// start-up; the keys "Music Previous", "Music Pause" and "Music Next"; and a console line naming
// each track. Tracks stream on the music group of gSound, so the music volume, its ramp and its
// lowering during speech come from there. Outside a game only the intro and the keys start
// music. Main thread only; needs gSound and, for the lines, gConsole.

#include "Client/Sound/MusicFile.h"
#include "Client/Sound/SoundChannel.h"

#include <angelscript.h>

#include <string>
#include <vector>

class InputAction;
class InputManager;
class SettingsFile;
class SoundSample;

class MusicManager
{
public:
  // Below this music volume no track starts by itself and no line is printed.
  static constexpr double kAudibleVolume = 0.01;
  // Random draws for a death track before the last one is allowed again.
  static constexpr int kDeathTrackDraws = 5;

  // Subscribes to the three music actions and reads the delays and the music settings.
  MusicManager(InputManager& input, const SettingsFile& settings);
  // Stops the music and leaves the actions.
  ~MusicManager();
  MusicManager(const MusicManager&) = delete;
  MusicManager& operator=(const MusicManager&) = delete;

  // Script: append a copy, reset the script's record and release the script's handle.
  void AddMusic(MusicFile* file);
  void AddDeathMusic(MusicFile* file);
  void AddDeathStartMusic(MusicFile* file);

  // Streams the named track at the volume, replacing the one that plays.
  void PlayTrack(const std::string& name, float volume);
  void NextTrack();
  void PlayDeathTrack();
  // The local player's death starts the death music; its respawn calls OnRespawn. The local
  // player, which reports both, is the only caller.
  void PlayDeathMusic();
  void PlayIntroMusic();
  // Living again: back to the normal tracks at once.
  void OnRespawn();
  // Shuffles the tracks when asked to, then starts the next one when asked to.
  void OnGameStart();
  void Update(float dt);
  void StopMusic();

  bool OnMusicPrevious(InputAction& action, int state);
  bool OnMusicPause(InputAction& action, int state);
  bool OnMusicNext(InputAction& action, int state);

  int CurrentTrack() const { return mCurrentTrack; }
  float Countdown() const { return mCountdown; }
  float DelayMin() const { return mDelayMin; }
  float DelayMax() const { return mDelayMax; }
  bool IsDead() const { return mDead; }
  const std::vector<MusicFile>& Tracks() const { return mMusic; }
  SoundChannel& Channel() { return mChannel; }

  // MusicFile, MusicManager and gMusic; the first negative result.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

private:
  void Append(std::vector<MusicFile>& list, MusicFile* file);
  void PlayRecord(const MusicFile& record);
  void ReleaseSound();
  // "Now playing: " with the title and the artist, or the name as given.
  void AnnounceTrack(const std::string& name);
  bool MusicAudible() const;
  float DrawDelay() const;

  InputManager& mInput;
  float mCountdown = 0.0f;
  float mDelayMin = 0.0f;
  float mDelayMax = 0.0f;
  int mCurrentTrack = -1;
  int mLastDeathTrack = -1;
  std::vector<MusicFile> mMusic;
  std::vector<MusicFile> mDeathStart;
  std::vector<MusicFile> mDeath;
  SoundSample* mSound = nullptr;
  SoundChannel mChannel;
  bool mDead = false;
  std::string mIntroMusic;
  bool mRandomizeOnStart = false;
  bool mNextTrackOnJoin = false;
};

// The one music manager; null before start-up creates it and after shutdown.
extern MusicManager* gMusic;
