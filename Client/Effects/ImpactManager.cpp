/*
 * Turns bullet hits and explosions into a sound, a script call and a pulse at the place of the
 * hit. Sets are added first; Initialize then looks up their sounds and the flesh set, and
 * ResolveMaterialSets connects the materials to them. On a hit, SetFor picks the set and PlaySet
 * plays it, with explosive ammo adding its own sound and script. The manager owns the sets, and
 * the other pointers to them hold only until Release.
 */
#include "Client/Effects/ImpactManager.h"

#include "Client/Effects/ImpactSet.h"
#include "Client/Objects/Projectile.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Script/ScriptCall.h"

ImpactManager* gImpacts = nullptr;

ImpactManager::ImpactManager() = default;

ImpactManager::~ImpactManager() = default;

void ImpactManager::AddImpactSet(ImpactSet* set)
{
  if (set == nullptr)
  {
    LOG_WARNING("ImpactManager::AddImpactSet was given no set");
    return;
  }
  // The manager keeps its own copy, with the name in lower case because GetImpactSet compares
  // lower-case names. The passed reference is given up only after copying, so the caller must not
  // count on still holding it.
  auto copy = std::make_unique<ImpactSet>(*set);
  copy->mImpactSetName = ToLower(copy->mImpactSetName);
  mSets.push_back(std::move(copy));
  set->Release();
}

void ImpactManager::SetExplosionScript(AngelScript::asIScriptFunction* function) { mExplosionScript.Take(function); }

const ImpactSet* ImpactManager::GetImpactSet(const std::string& name) const
{
  const std::string lower = ToLower(name);
  // The first match wins, so a later set with the same name is never found.
  for (const auto& set : mSets)
    if (set->mImpactSetName == lower)
      return set.get();
  LOG_ERROR("Attempted to load invalid sound set " + name);
  return nullptr;
}

void ImpactManager::Initialize()
{
  mDefaultSet = GetImpactSet("Flesh");
  // Sets added after this loop have no sound looked up here. Without a sound manager the pointers
  // are null, and PlaySet still runs the scripts.
  for (const auto& set : mSets)
    set->mSound = gSound ? gSound->GetSoundIfNamed(set->mBulletImpactSound) : nullptr;
}

void ImpactManager::ResolveMaterialSets(MaterialManager& materials) const
{
  // An empty name means no set and is not logged as an error, unlike an unknown one.
  materials.SetImpactSets(
    [this](const std::string& name) { return name.empty() ? nullptr : GetImpactSet(name); });
}

void ImpactManager::BulletImpact(Fpt3 position, bool flesh, int32_t material)
{
  PlaySet(SetFor(flesh, material), position, Fpt3(), 1.0f);
  Pulse(position, kHitPulse);
}

void ImpactManager::Explosion(const Projectile& projectile, Fpt3 position, bool flesh, uint32_t material)
{
  const AmmoData* type = gWeapons ? gWeapons->GetAmmo(uint16_t(projectile.mAmmo.mType)) : nullptr;
  const AmmoSubType* subType = gWeapons ? gWeapons->GetAmmoSubType(uint16_t(projectile.mAmmo.mSubType)) : nullptr;
  const float typeWeight = type ? type->mBulletWeight : 0.0f;
  PlaySet(SetFor(flesh, material), position, projectile.mVelocity, typeWeight);
  // Ammo that is unknown or not explosive ends here as an ordinary hit, after the surface's own
  // effect has played.
  if (subType == nullptr || !subType->mExplosive)
  {
    Pulse(position, kHitPulse);
    return;
  }
  PlayAt(gSound ? gSound->GetSound("Explosion") : nullptr, position);
  // A product, so one zero factor gives zero: weights 2 and 0.5, ratio 0.4 and range 10 give 4,
  // while an unknown ammo type gives 0. The script is called either way.
  const float strength =
    typeWeight * subType->mBulletWeight * subType->mExplosiveMassRatio * subType->mExplosiveRange;
  CallImpactFunction(mExplosionScript.Get(), position, projectile.mVelocity, strength);
  Pulse(position, kExplosionPulse);
}

void ImpactManager::Release()
{
  // This points into the sets, so it is cleared along with them; flesh hits then find no set until
  // Initialize runs again.
  mDefaultSet = nullptr;
  mSets.clear();
  mExplosionScript.Take(nullptr);
}

// The 64-bit material holds both callers' ranges: a negative index from BulletImpact stays
// negative and is rejected, while a large unsigned one from Explosion does not turn negative.
const ImpactSet* ImpactManager::SetFor(bool flesh, int64_t material) const
{
  if (flesh)
    return mDefaultSet;
  const MaterialData* data = gMaterials && material >= 0 ? gMaterials->GetMaterial(uint32_t(material)) : nullptr;
  if (data == nullptr)
  {
    LOG_WARNING("A hit on material " + std::to_string(material) + ", which does not exist, shows no impact");
    return nullptr;
  }
  return data->mImpactSetPtr;
}

void ImpactManager::PlaySet(const ImpactSet* set, Fpt3 position, Fpt3 direction, float strength) const
{
  if (set == nullptr)
    return;
  if (set->mSound)
    PlayAt(set->mSound, position);
  CallImpactFunction(set->mScript.Get(), position, direction, strength);
}

void ImpactManager::Pulse(Fpt3 position, float strength)
{
  if (mRadarPulse.IsSet() == 0)
    mRadarPulse(position, strength);
}

void ImpactManager::PlayAt(SoundFile* sound, Fpt3 position)
{
  if (gSound)
    gSound->PlayOneShotSound(sound, position, Fpt3());
}

void ImpactManager::CallImpactFunction(AngelScript::asIScriptFunction* function, Fpt3 position, Fpt3 direction,
                                       float strength)
{
  if (function == nullptr || gScript == nullptr)
    return;
  ScriptCall call(*gScript, function);
  if (!call.Ready())
    return;
  // The script function must take two Fpt3 values and a float, in this order. The addresses are
  // those of this call's own parameters, which live until Execute returns.
  call.Context()->SetArgObject(0, &position);
  call.Context()->SetArgObject(1, &direction);
  call.Context()->SetArgFloat(2, strength);
  call.Execute(kScriptSeconds);
}
