#pragma once
// What a game client sees of another player, looked at every frame so that nothing short-lived
// slips by between two questions of its test: the clips the watched player's body showed, each
// with how long it showed, the particle effects that started (a muzzle's smoke) and the radar
// pulses that came up (a pulse lives for two seconds at most, a jump's clip as long as the jump).
// The weapon in that body's hands lasts: it is looked at when asked.

#include "../TwoPlayers.h"

#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Windows/Radar.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/Model.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

class AvatarWatch
{
public:
  // From now on the named player's body is watched; what was seen before is forgotten.
  void Watch(const std::string& name)
  {
    mWatched = name;
    mRuns.clear();
  }

  // Looks at this frame: the watched body's clip, effects and pulses not seen before.
  void Frame()
  {
    const auto now = std::chrono::steady_clock::now();
    const float seconds = std::chrono::duration<float>(now - mLastFrame).count();
    mLastFrame = now;
    const Entity* player = Watched();
    const std::string clip = ClipOf(player);
    if (!mRuns.empty() && mRuns.back().mClip == clip)
      mRuns.back().mSeconds += seconds;
    else if (!clip.empty())
      mRuns.push_back({clip, 0.0f});
    LookAtEffects();
    LookAtPulses();
  }

  // The clips the watched body showed since the last question, each as "clip seconds", joined by
  // ','; the last is the one it shows now, which begins the next answer again (counted from 0).
  // "unseen" while this client shows no body of that player with a clip.
  std::string Clips()
  {
    if (mRuns.empty())
      return "unseen";
    std::string shown;
    for (const ClipRun& run : mRuns)
      shown += (shown.empty() ? "" : ",") + run.mClip + " " + FloatToShortString(run.mSeconds);
    mRuns.erase(mRuns.begin(), mRuns.end() - 1);
    mRuns.back().mSeconds = 0.0f;
    return shown;
  }

  // The pulses that came up since the last question, as "strength x y z" joined by '|', or "none".
  std::string Pulses() { return TakeList(mNewPulses); }

  // Where the particle effects started since the last question, as "x y z" joined by '|', or
  // "none".
  std::string Effects() { return TakeList(mNewEffects); }

  // The weapon the watched body holds and the weapon type of the pose it holds it in, as
  // "Handgun Pistol", or "none".
  std::string Weapon() const
  {
    const Entity* player = Watched();
    if (player == nullptr || player->mBody.mShownWeapon == nullptr || player->mBody.mWeaponPose < 0)
      return "none";
    return player->mBody.mShownWeapon->mName + " " +
           player->mBody.mPoses[size_t(player->mBody.mWeaponPose)].mWeaponType;
  }

  // The heading the watched body shows (radians), or "unseen".
  std::string Heading() const
  {
    const Entity* player = Watched();
    return player != nullptr ? FloatToShortString(player->mYaw) : "unseen";
  }

  static std::string Place(Fpt3 p)
  {
    return FloatToShortString(p.mX) + " " + FloatToShortString(p.mY) + " " + FloatToShortString(p.mZ);
  }

private:
  struct ClipRun
  {
    std::string mClip;
    float mSeconds = 0.0f; // of this client's frames after the first that showed it
  };

  const Entity* Watched() const { return mWatched.empty() ? nullptr : TwoPlayers::PlayerNamed(mWatched); }

  static std::string ClipOf(const Entity* player)
  {
    if (player == nullptr || !player->mBody.HasModel() || player->mBody.mBody.mCurrent.mAnimation < 0)
      return "";
    return player->mBody.mBody.mModel->mAnimations[size_t(player->mBody.mBody.mCurrent.mAnimation)].mName;
  }

  void LookAtEffects()
  {
    if (gParticleManager == nullptr)
      return;
    for (const ParticleSystem* system : gParticleManager->Systems())
      if (std::find(mSystems.begin(), mSystems.end(), system) == mSystems.end())
        mNewEffects.push_back(Place(system->mPosition));
    mSystems = gParticleManager->Systems();
  }

  void LookAtPulses()
  {
    if (gRadar == nullptr)
      return;
    for (const RadarMark& mark : gRadar->mMarks)
    {
      const std::string pulse = FloatToShortString(mark.mStrength) + " " + Place(mark.mPosition);
      if (std::find(mSeenPulses.begin(), mSeenPulses.end(), pulse) == mSeenPulses.end())
      {
        mSeenPulses.push_back(pulse);
        mNewPulses.push_back(pulse);
      }
    }
  }

  static std::string TakeList(std::vector<std::string>& items)
  {
    std::string shown;
    for (const std::string& item : items)
      shown += (shown.empty() ? "" : "|") + item;
    items.clear();
    return shown.empty() ? "none" : shown;
  }

  std::string mWatched;
  std::vector<ClipRun> mRuns;
  std::chrono::steady_clock::time_point mLastFrame = std::chrono::steady_clock::now();
  std::vector<std::string> mSeenPulses;
  std::vector<std::string> mNewPulses;
  std::vector<ParticleSystem*> mSystems; // those of the last frame
  std::vector<std::string> mNewEffects;
};
