#pragma once
// What the client shows and plays where a bullet or a projectile hits (script global gImpacts):
// the impact sets that content declares, the explosion function, and the hits themselves. A hit
// plays its set's sound at the point, runs the set's function and pulses the radar; an explosive
// projectile adds the "Explosion" sound and the explosion function with the blast's strength.
//
// A hit names a material that may come from a server message: an index beyond the material list
// is logged and shows nothing. A set may be missing (no "Flesh" declared, a material naming no
// set): then nothing plays. An exception in a script function is logged and the game goes on;
// each call runs under kScriptSeconds.
//
// One global instance, created at start-up; Initialize at each game start after the content
// scripts ran; Release at shutdown. Main thread only.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Network/Callback.h"
#include "Shared/Script/ScriptFunctionHandle.h"

#include <angelscript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImpactSet;
class MaterialManager;
class SoundFile;
struct Projectile;

class ImpactManager
{
public:
  // The longest an impact or explosion function may run.
  static constexpr double kScriptSeconds = 1.0;
  // The radar's pulse for a bullet hit and for an explosion.
  static constexpr float kHitPulse = 0.5f;
  static constexpr float kExplosionPulse = 5.0f;

  ImpactManager();
  ~ImpactManager();
  ImpactManager(const ImpactManager&) = delete;
  ImpactManager& operator=(const ImpactManager&) = delete;

  // Script: keeps a copy of the set under its lower-cased name and releases the script's handle.
  void AddImpactSet(ImpactSet* set);
  // Script: keeps the function (taking over the script's reference), releasing the one before.
  void SetExplosionScript(AngelScript::asIScriptFunction* function);

  // The first set of that name in any letter case; null, logged with the name as given, when
  // none has it.
  const ImpactSet* GetImpactSet(const std::string& name) const;
  // Game start, after the content scripts declared the sounds: the "Flesh" set and every set's
  // sound.
  void Initialize();
  // Game start: every material's set from the name it carries. A material that names no set (the
  // air, water) is left without one and nothing is logged: it has no surface a shot can hit.
  void ResolveMaterialSets(MaterialManager& materials) const;
  // A bullet or blade hit: the "Flesh" set for a character, else the material's.
  void BulletImpact(Fpt3 position, bool flesh, int32_t material);
  // A projectile struck: its set as a bullet hit, with the projectile's velocity and bullet
  // weight; an explosive round also blasts.
  void Explosion(const Projectile& projectile, Fpt3 position, bool flesh, uint32_t material);
  // Deletes every set and lets go of the explosion function.
  void Release();

  const std::vector<std::unique_ptr<ImpactSet>>& Sets() const { return mSets; }
  const ImpactSet* DefaultSet() const { return mDefaultSet; }

  // The radar's mark of a hit (position, strength); none until the radar installs it.
  Callback<void(Fpt3 position, float strength)> mRadarPulse;

  // ImpactSet, ImpactFunction, ImpactManager and gImpacts; after "Fpt3".
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

private:
  // The set a hit uses; null when there is none.
  const ImpactSet* SetFor(bool flesh, int64_t material) const;
  // Plays the set's sound at the position and runs its function; nothing for no set.
  void PlaySet(const ImpactSet* set, Fpt3 position, Fpt3 direction, float strength) const;
  void Pulse(Fpt3 position, float strength);
  static void PlayAt(SoundFile* sound, Fpt3 position);
  static void CallImpactFunction(AngelScript::asIScriptFunction* function, Fpt3 position, Fpt3 direction,
                                 float strength);

  ScriptFunctionHandle mExplosionScript;
  std::vector<std::unique_ptr<ImpactSet>> mSets;
  const ImpactSet* mDefaultSet = nullptr;
};

// The impact manager; null before start-up creates it and after shutdown.
extern ImpactManager* gImpacts;
