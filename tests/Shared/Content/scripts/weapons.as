// A small-arms mod: ammunition sub-types, ammunition types and weapons, declared by name in any
// order, the way install scripts declare them.

void MuzzleSmoke(Fpt3 position, Fpt3 direction, Fpt3 velocity)
{
}

void InstallWeapons()
{
  // Weapons first: their magazines name ammunition that is declared further down.
  WeaponData pistol;
  pistol.mName = "Service Pistol";
  pistol.mEditorName = "M9";
  pistol.mType = "Pistol";
  pistol.mInfo = "A reliable sidearm.";
  pistol.mFeed = "Box magazine";
  pistol.mWeight = 1.2;

  ProjectileAttack shot;
  shot.mProjectileSpeed = 1200;
  shot.mAttackTime = 0.1;
  shot.mSpread = 0.02;
  shot.mRecoil = 0.3;
  shot.mHasScope = true;
  shot.mScopeZoom = 30;
  shot.mAttackSound = "Pistol Shot";
  pistol.AddAttack(shot);

  MeleeAttack whip;
  whip.mAttackDamage = DamageData(3, 5);
  whip.mAttackRange = 4;
  pistol.AddAttack(whip);

  Magazine clip;
  clip.mAmmoEditorName = "9mm";
  clip.mClipSize = 15;
  clip.mReloadTime = 2.5;
  pistol.AddMagazine(clip);

  pistol.AddTrait("Aim", 2, 0.26);
  pistol.SetFireEffect(@MuzzleSmoke);
  gWeapons.AddWeapon(pistol);

  WeaponData rifle;
  rifle.mName = "Assault Rifle";
  rifle.mEditorName = "AK";
  rifle.mType = "Rifle";
  rifle.mInfo = "Chambered for a cartridge nobody declared.";
  rifle.AddAttack(ProjectileAttack());
  Magazine box;
  box.mAmmoEditorName = "7.62X39";
  rifle.AddMagazine(box);
  gWeapons.AddWeapon(rifle);

  WeaponData machete;
  machete.mName = "Machete";
  machete.mEditorName = "Machete";
  machete.mType = "Blade";
  machete.mInfo = "Clears brush.";
  machete.mWeight = 0.8;
  MeleeAttack slash;
  slash.mAttackTime = 0.8;
  slash.mAttackRange = 4;
  slash.mAttackDamage = DamageData(6, 2, 1.5, 3);
  slash.mEnduranceFired = 4;
  machete.AddAttack(slash);
  gWeapons.AddWeapon(machete);

  WeaponData gun;
  gun.mName = "Belt Gun";
  gun.mEditorName = "belt";
  gun.mType = "Machine gun";
  gun.mInfo = "Feeds from the ammunition stack.";
  Magazine belt;
  belt.mAmmoEditorName = "9MM";
  belt.mClipSize = 0;
  gun.AddMagazine(belt);
  gWeapons.AddWeapon(gun);
}

void InstallAmmo()
{
  AmmoData nine;
  nine.mName = "9mm";
  nine.mEditorName = "9MM";
  nine.mBulletWeight = 0.008;
  nine.mPowderWeight = 0.0004;
  nine.mCaseWeight = 0.004;
  nine.AddSubType("FMJ");
  nine.AddSubType("Missing");
  nine.AddSubType("HEAVY");
  gWeapons.AddAmmo(nine);

  AmmoData grenade;
  grenade.mName = "40mm";
  grenade.mEditorName = "40mm";
  grenade.mBulletWeight = 0.2;
  grenade.mPowderWeight = 0.05;
  grenade.mCaseWeight = 0.03;
  grenade.AddSubType("he");
  grenade.AddSubType("Hook");
  gWeapons.AddAmmo(grenade);
}

void InstallSubTypes()
{
  AmmoSubType sub;
  sub.mName = "Full Metal Jacket";
  sub.mEditorName = "fmj";
  gWeapons.AddAmmoSubType(sub);

  sub.mName = "Heavy";
  sub.mEditorName = "Heavy";
  sub.mBulletWeight = 1.5;
  sub.mPowderWeight = 1.25;
  sub.mSpeed = 0.9;
  sub.mDamage = 1.2;
  gWeapons.AddAmmoSubType(sub);

  sub.mName = "High Explosive";
  sub.mEditorName = "HE";
  sub.mExplosive = true;
  sub.mExplosiveMassRatio = 0.5;
  sub.mExplosiveDamage = 2000;
  sub.mExplosiveRange = 1000;
  sub.mExplosiveRangeTerrain = 500;
  sub.mMinSpread = 0.015;
  gWeapons.AddAmmoSubType(sub);

  sub.mName = "Grapple Hook";
  sub.mEditorName = "hook";
  sub.mGrapple = true;
  sub.mProjectileCount = 1;
  gWeapons.AddAmmoSubType(sub);

  sub.mName = "Buckshot";
  sub.mEditorName = "buck";
  sub.mProjectileCount = 9;
  gWeapons.AddAmmoSubType(sub);
}
