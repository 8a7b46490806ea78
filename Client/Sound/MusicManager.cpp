/*
 * Plays one music track at a time from three lists: the normal playlist, death tracks and death
 * openers. Key actions, game events and the per-frame Update all end in PlayTrack, which releases
 * the old sound before it streams the new one. Update starts something only when nothing is
 * playing: a death track while the player is dead, otherwise the next playlist track once a random
 * pause has run out. The mDead flag, set by PlayDeathMusic and cleared by OnRespawn, chooses
 * between the two.
 */
#include "Client/Sound/MusicManager.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Sound/SoundManager.h"
#include "Client/State/ClientState.h"
#include "Platform/Sound/SoundResult.h"
#include "Platform/Sound/SoundSystem.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>

MusicManager* gMusic = nullptr;

namespace
{
constexpr const char* kPreviousAction = "Music Previous";
constexpr const char* kPauseAction = "Music Pause";
constexpr const char* kNextAction = "Music Next";

using Subscriber = InputAction::Subscriber;
} // namespace

MusicManager::MusicManager(InputManager& input, const SettingsFile& settings)
    : mInput(input)
{
  // The actions now hold this object's address, so the destructor has to unsubscribe the same
  // three bindings.
  mInput.GetAction(kPreviousAction).Subscribe(Subscriber::Bind<&MusicManager::OnMusicPrevious>(this));
  mInput.GetAction(kPauseAction).Subscribe(Subscriber::Bind<&MusicManager::OnMusicPause>(this));
  mInput.GetAction(kNextAction).Subscribe(Subscriber::Bind<&MusicManager::OnMusicNext>(this));
  // The clamps keep 0 <= min <= max, so the range passed to RandomFloat is never negative. A
  // minimum of 30 with a maximum of 10 makes both 30.
  mDelayMin = std::max(settings.GetFloat("Next Track Delay Min"), 0.0f);
  mDelayMax = std::max(settings.GetFloat("Next Track Delay Max"), mDelayMin);
  mIntroMusic = settings.GetString("Intro Music");
  mRandomizeOnStart = settings.GetBool("Randomize Music On Startup");
  mNextTrackOnJoin = settings.GetBool("Load new music track on server join");
  mCountdown = DrawDelay();
}

MusicManager::~MusicManager()
{
  StopMusic();
  mInput.GetAction(kPreviousAction).Unsubscribe(Subscriber::Bind<&MusicManager::OnMusicPrevious>(this));
  mInput.GetAction(kPauseAction).Unsubscribe(Subscriber::Bind<&MusicManager::OnMusicPause>(this));
  mInput.GetAction(kNextAction).Unsubscribe(Subscriber::Bind<&MusicManager::OnMusicNext>(this));
}

float MusicManager::DrawDelay() const
{
  return mDelayMin + RandomFloat(mDelayMax - mDelayMin);
}

void MusicManager::Append(std::vector<MusicFile>& list, MusicFile* file)
{
  if (!file)
  {
    LOG_ERROR("Attempted to add a null music file");
    return;
  }
  // The list keeps a copy. The caller's object is then reset and its reference released, so the
  // caller must not count on that reference afterwards.
  list.push_back(*file);
  file->mFilename.clear();
  file->mVolume = 1.0f;
  file->Release();
}

void MusicManager::AddMusic(MusicFile* file)
{
  Append(mMusic, file);
}

void MusicManager::AddDeathMusic(MusicFile* file)
{
  Append(mDeath, file);
}

void MusicManager::AddDeathStartMusic(MusicFile* file)
{
  Append(mDeathStart, file);
}

bool MusicManager::MusicAudible() const
{
  // Reads gSound without a check, so callers need a live sound manager.
  return double(gSound->mCurrentMusicVolume) > kAudibleVolume;
}

void MusicManager::ReleaseSound()
{
  if (!mSound)
    return;
  // Its voice ends with it.
  gSound->System().ReleaseSound(mSound);
  mSound = nullptr;
  // Marks the channel as ended, so Update doesn't ask a voice whose sound is gone whether it is
  // playing.
  mChannel.mValidChannel = false;
}

void MusicManager::PlayTrack(const std::string& name, float volume)
{
  std::string path = name;
  FileSystem::ResolvePath(path);
  // The old track goes before the new one is created, so a file that fails to open leaves silence,
  // not the previous track.
  ReleaseSound();
  SoundSystem& system = gSound->System();
  std::string reason;
  if (FModErrorCheck(system.CreateSound(path, eSound2D | eSoundStream, mSound, reason)) < 0)
  {
    LOG_ERROR("Could not play music: " + name + " (" + reason + ")");
    return;
  }
  // SetDefaults takes all the values at once, so the file's own frequency is read first and passed
  // back unchanged; the volume is what changes.
  float frequency = 0.0f;
  FModErrorCheck(mSound->GetDefaults(frequency));
  FModErrorCheck(mSound->SetDefaults(frequency, volume, 0.0f, SoundSample::kDefaultPriority));
  mChannel.PlayMusic(mSound);
  AnnounceTrack(name);
}

void MusicManager::AnnounceTrack(const std::string& name)
{
  std::string title;
  std::string artist;
  mSound->GetTag(AudioFile::eTitle, title);
  if (mSound->GetTag(AudioFile::eArtist, artist) == eSoundOk)
    title += " by " + artist;
  if (!MusicAudible() || !gConsole)
    return;
  gConsole->AddLongItem("Now playing: " + (title.empty() ? name : title), gConsole->DefaultDisplayTime(), false);
}

void MusicManager::PlayRecord(const MusicFile& record)
{
  PlayTrack(record.mFilename, record.mVolume);
}

void MusicManager::NextTrack()
{
  if (mMusic.empty())
    return;
  // Wraps past the end: with three tracks, 2 is followed by 0.
  mCurrentTrack = mCurrentTrack + 1 >= int(mMusic.size()) ? 0 : mCurrentTrack + 1;
  PlayRecord(mMusic[size_t(mCurrentTrack)]);
}

void MusicManager::PlayDeathTrack()
{
  if (mDeath.empty())
    return;
  int count = int(mDeath.size());
  int index = Random::Next() % count;
  // Redraws to avoid playing the same death track twice running. The limit on draws ends the loop
  // when the list holds one track, and means a repeat is still possible with more.
  for (int draw = 1; draw < kDeathTrackDraws && index == mLastDeathTrack; ++draw)
    index = Random::Next() % count;
  mLastDeathTrack = index;
  PlayRecord(mDeath[size_t(index)]);
}

void MusicManager::PlayDeathMusic()
{
  // Set even if no track starts, so that Update goes on with death tracks until OnRespawn.
  mDead = true;
  // With openers in the list, about half of the deaths begin with one; the others, and all deaths
  // without openers, go straight to a death track.
  int draw = Random::Next();
  if (!mDeathStart.empty() && draw % 100 < 50)
    PlayRecord(mDeathStart[size_t(Random::Next() % int(mDeathStart.size()))]);
  else
    PlayDeathTrack();
}

void MusicManager::OnRespawn()
{
  mDead = false;
  // Starts at once, replacing a death track that is still playing, without waiting for the
  // countdown.
  NextTrack();
}

void MusicManager::PlayIntroMusic()
{
  if (!mIntroMusic.empty() && MusicAudible())
    PlayTrack(mIntroMusic, 1.0f);
}

void MusicManager::OnGameStart()
{
  if (mRandomizeOnStart)
  {
    // Shuffles by moving randomly picked tracks over until the old list is empty. The copy must
    // come before the erase, which invalidates the iterator.
    std::vector<MusicFile> shuffled;
    while (!mMusic.empty())
    {
      auto pick = mMusic.begin() + Random::Next() % int(mMusic.size());
      shuffled.push_back(*pick);
      mMusic.erase(pick);
    }
    mMusic = std::move(shuffled);
  }
  if (mNextTrackOnJoin)
    NextTrack();
}

void MusicManager::Update(float dt)
{
  // A paused track still plays: nothing starts over it.
  if (mChannel.mValidChannel && mChannel.IsPlaying())
    return;
  // The countdown below stands still outside a game or while music is inaudible, so turning the
  // volume up resumes the remaining wait.
  if (gGameState != eInGame || !MusicAudible())
    return;
  if (mDead)
  {
    PlayDeathTrack();
    return;
  }
  // Time counts only in silence. With a delay of 2 and steps of 0.5, the fifth step brings it to
  // -0.5 and starts a track; a delay of 0 ends on the first step with a positive dt.
  if (mCountdown >= 0.0f)
    mCountdown -= dt;
  if (mCountdown < 0.0f)
  {
    NextTrack();
    // Drawn now but used up after this track ends, as Update returns early while it plays.
    mCountdown = DrawDelay();
  }
}

void MusicManager::StopMusic()
{
  mChannel.Stop();
  // The sound can be released only through the sound manager, so this step is skipped when that is
  // null.
  if (gSound)
    ReleaseSound();
}

bool MusicManager::OnMusicPrevious(InputAction&, int state)
{
  // Acts on state 0 alone; other states and an empty list return true without touching the track.
  if (state != 0 || mMusic.empty())
    return true;
  // Steps back with a wrap: with three tracks, 0 goes to 2.
  mCurrentTrack = mCurrentTrack - 1 < 0 ? int(mMusic.size()) - 1 : mCurrentTrack - 1;
  PlayRecord(mMusic[size_t(mCurrentTrack)]);
  return true;
}

bool MusicManager::OnMusicPause(InputAction&, int state)
{
  if (state == 0)
    mChannel.TogglePaused();
  return true;
}

bool MusicManager::OnMusicNext(InputAction&, int state)
{
  if (state == 0)
    NextTrack();
  return true;
}
