/*
 * Fills a weapon record from script calls by copying attack modes, magazines and traits into its
 * lists, and finds a trait by name.
 */
#include "Shared/Content/WeaponData.h"

#include "Shared/Foundation/TextHelpers.h"

void WeaponData::AddAttack(AttackMode* mode)
{
  if (!mode)
    return;
  // The copy comes first, because Release may drop the last reference to the script's object.
  mAttacks.Add(mode->Clone());
  mode->Release();
}

void WeaponData::AddMagazine(Magazine* magazine)
{
  if (!magazine)
    return;
  mMagazines.push_back(*magazine);
  magazine->Release();
}

void WeaponData::AddTrait(const std::string& name, uint32_t level, float rate)
{
  mTraits.push_back(WeaponTrait{name, level, rate});
}

const WeaponTrait* WeaponData::GetAttribute(const std::string& name) const
{
  std::string lower = ToLower(name);
  for (const WeaponTrait& trait : mTraits)
    if (ToLower(trait.mName) == lower)
      return &trait;
  return nullptr;
}

void WeaponData::SetFireEffect(AngelScript::asIScriptFunction* function)
{
  mFireEffect.Take(function);
}
