#pragma once
// The damage of one hit: blunt and piercing damage, the armor-piercing factor and the multiplier
// once armor is pierced. Plain value; any thread.

struct DamageData
{
  float mBluntDamage = 0.0f;
  float mPiercingDamage = 0.0f;
  float mArmorPiercing = 1.0f;
  float mPiercedDamageMult = 2.0f;

  DamageData() = default;
  // Piercing first, blunt second, as scripts write DamageData(piercing, blunt).
  DamageData(float piercing, float blunt) : mBluntDamage(blunt), mPiercingDamage(piercing) {}
  DamageData(float piercing, float blunt, float armorPiercing, float piercedMult)
    : mBluntDamage(blunt), mPiercingDamage(piercing), mArmorPiercing(armorPiercing), mPiercedDamageMult(piercedMult)
  {
  }
};

static_assert(sizeof(DamageData) == 16, "scripts see DamageData as four floats");
