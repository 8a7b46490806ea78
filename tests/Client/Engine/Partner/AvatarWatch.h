#pragma once
// What the partner's game client sees of another player between two questions of its test, looked
// at every frame so that nothing short-lived slips by between the questions: the clips the body of
// a named player shows, in the order they came, the particle effects that started (a muzzle's
// smoke) and the radar pulses that came up (a pulse lives for two seconds at most, a jump's clip
// as long as the jump). The weapon in that body's hands lasts: it is looked at when asked.

#include "TwoPlayers.h"

#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/Radar.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/Model.h"

#include <algorithm>
#include <string>
#include <vector>

class AvatarWatch
{
public:
  // Looks at this frame: a change of the watched body's clip, and pulses not seen before.
  void Frame()
  {
    const std::string clip = ClipOf(mWatched);
    if (!mClips.empty() && !clip.empty() && clip != mClips.back())
      mClips.push_back(clip);
    if (gParticleManager != nullptr)
    {
      for (const ParticleSystem* system : gParticleManager->Systems())
        if (std::find(mSystems.begin(), mSystems.end(), system) == mSystems.end())
          mNewEffects.push_back(Place(system->mPosition));
      mSystems = gParticleManager->Systems();
    }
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

  // The clips the named player's body showed since the last question about it, the one it shows
  // then first, joined by ','; the first question gives the clip it shows. "unseen" while this
  // client has no body of that player with a clip.
  std::string Clips(const std::string& name)
  {
    if (name != mWatched)
      mClips.clear();
    mWatched = name;
    const std::string clip = ClipOf(name);
    if (mClips.empty() && !clip.empty())
      mClips.push_back(clip);
    if (mClips.empty())
      return "unseen";
    std::string shown;
    for (const std::string& each : mClips)
      shown += (shown.empty() ? "" : ",") + each;
    mClips.erase(mClips.begin(), mClips.end() - 1);
    return shown;
  }

  // The pulses that came up since the last question, as "strength x y z" joined by '|', or "none".
  std::string Pulses() { return TakeList(mNewPulses); }

  // Where the particle effects started since the last question, as "x y z" joined by '|', or
  // "none".
  std::string Effects() { return TakeList(mNewEffects); }

  // The weapon the named player's body holds and the weapon type of the pose it holds it in, as
  // "Handgun Pistol", or "none".
  static std::string Weapon(const std::string& name)
  {
    const Entity* player = TwoPlayers::PlayerNamed(name);
    if (player == nullptr || player->mBody.mShownWeapon == nullptr || player->mBody.mWeaponPose < 0)
      return "none";
    return player->mBody.mShownWeapon->mName + " " +
           player->mBody.mPoses[size_t(player->mBody.mWeaponPose)].mWeaponType;
  }

  // The local player's feet, as "x y z".
  static std::string Position() { return Place(gLocalPlayer->mPosition); }

private:
  static std::string ClipOf(const std::string& name)
  {
    const Entity* player = name.empty() ? nullptr : TwoPlayers::PlayerNamed(name);
    if (player == nullptr || !player->mBody.HasModel() || player->mBody.mBody.mCurrent.mAnimation < 0)
      return "";
    return player->mBody.mBody.mModel->mAnimations[size_t(player->mBody.mBody.mCurrent.mAnimation)].mName;
  }

  static std::string TakeList(std::vector<std::string>& items)
  {
    std::string shown;
    for (const std::string& item : items)
      shown += (shown.empty() ? "" : "|") + item;
    items.clear();
    return shown.empty() ? "none" : shown;
  }

  static std::string Place(Fpt3 p)
  {
    return FloatToShortString(p.mX) + " " + FloatToShortString(p.mY) + " " + FloatToShortString(p.mZ);
  }

  std::string mWatched;
  std::vector<std::string> mClips;
  std::vector<std::string> mSeenPulses;
  std::vector<std::string> mNewPulses;
  std::vector<ParticleSystem*> mSystems; // those of the last frame
  std::vector<std::string> mNewEffects;
};
