// Checks of the script view of the content records; each returns true when it holds.

bool NewRecordsHaveTheirDefaults()
{
  ProjectileAttack shot;
  Magazine clip;
  AmmoData ammo;
  AmmoSubType sub;
  WeaponData weapon;
  return shot.mAttackTime == 1.0 && shot.mEnduranceFired == 2.0 && shot.mProjectileSpeed == 100 &&
         shot.mSpread == 0.001f && shot.mRecoil == 0.1f && shot.mRecoilDecay == 0.2f && shot.mScopeZoom == 45 &&
         !shot.mHasScope && shot.mMuzzleFlash == "Textures\\MuzzleFlash1.dds" &&
         clip.mClipSize == 10 && clip.mReloadTime == 1.0 && clip.mEnduranceReload == 10 && !clip.mIndivualReload &&
         ammo.mBulletWeight == 0.001f && ammo.mPowderWeight == 0.001f && ammo.mCaseWeight == 0.001f &&
         ammo.mBasePrice == 1.0 &&
         sub.mDamage == 1 && sub.mPiercingDamage == 1 && sub.mArmor == 1 && sub.mTerrain == 1 && sub.mSpeed == 1 &&
         sub.mPriceMultiplier == 1 && sub.mBulletWeight == 1 && sub.mPowderWeight == 1 && sub.mMinSpread == 0 &&
         sub.mProjectileCount == 1 && !sub.mExplosive && !sub.mGrapple &&
         weapon.mWeight == 5.0 && weapon.mBasePrice == 100 && weapon.mDurability == 0.001f &&
         weapon.mWeaponModel == "Weapons\\Beretta PX4.tkel" && weapon.mWeaponAnimation == "Pistol";
}

bool DamageTakesPiercingFirst()
{
  DamageData two(3, 5);
  DamageData four(1, 2, 3, 4);
  DamageData copy;
  copy = four;
  return two.mPiercingDamage == 3 && two.mBluntDamage == 5 && two.mArmorPiercing == 1 &&
         two.mPiercedDamageMult == 2 && four.mPiercingDamage == 1 && four.mBluntDamage == 2 &&
         copy.mArmorPiercing == 3 && copy.mPiercedDamageMult == 4;
}

bool CastsFollowTheKind()
{
  MeleeAttack melee;
  AttackMode@ mode = melee;
  ProjectileAttack@ wrong = cast<ProjectileAttack>(mode);
  MeleeAttack@ right = cast<MeleeAttack>(mode);
  AttackMode@ none;
  return wrong is null && right is melee && cast<MeleeAttack>(none) is null;
}

bool AddWeaponResetsTheRecord()
{
  WeaponData weapon;
  weapon.mName = "Club";
  weapon.mEditorName = "Club";
  weapon.mWeight = 3;
  weapon.AddAttack(MeleeAttack());
  weapon.AddTrait("Swing", 1, 1);
  gWeapons.AddWeapon(weapon);
  bool reset = weapon.mName == "" && weapon.mEditorName == "" && weapon.mWeight == 5.0;
  weapon.mName = "Second Club";
  gWeapons.AddWeapon(weapon);
  return reset && gWeapons.GetWeaponCount() == 2;
}

bool AddAmmoResetsSubTypeNames()
{
  AmmoData ammo;
  ammo.mEditorName = "first";
  ammo.AddSubType("fmj");
  gWeapons.AddAmmo(ammo);
  ammo.mEditorName = "second";
  gWeapons.AddAmmo(ammo); // lists no sub-type of its own
  AmmoSubType sub;
  sub.mEditorName = "FMJ";
  gWeapons.AddAmmoSubType(sub);
  return ammo.mEditorName == "" && ammo.mBulletWeight == 0.001f;
}

bool AmmoRefAndObjectIDValues()
{
  AmmoRef none;
  AmmoRef pair(2, 1);
  AmmoRef copy;
  copy = pair;
  ObjectID empty;
  ObjectID weapon(eWeapon, 3);
  return !none.Valid() && none.mType == -1 && none.mSubType == -1 && pair.Valid() && copy.mType == 2 &&
         copy.mSubType == 1 && int(empty.mType) == -1 && empty.mID == 4294967295 && weapon.mType == eWeapon &&
         weapon.mID == 3 && eWorldObject == 6;
}

uint MissingTypeSubtypeCount()
{
  return gWeapons.GetAmmoSubtypeCount(gWeapons.GetAmmotypeCount());
}

uint MissingTypeSubtypeAt()
{
  return gWeapons.GetAmmoSubtype(gWeapons.GetAmmotypeCount(), 0);
}

uint MissingTypeSubtypeByName()
{
  return gWeapons.GetAmmoSubtype(gWeapons.GetAmmotypeCount(), "fmj");
}

uint UnknownAmmoID()
{
  return gWeapons.GetAmmoID("Nothing");
}

void FillItem(InventoryObject@ item)
{
  item.mType = eProduct;
  item.mID = 12;
  item.mCount = 2.5;
  item.mInvID = 99;
}

bool ReadCarried(AmmoObject@ stack, WeaponObject@ weapon, ArmorObject@ armor, WorldObject@ placed)
{
  return stack.mAmmo.mType == 2 && stack.mAmmo.mSubType == 1 && stack.mCount == 30 && weapon.mAmmo.mSubType == 4 &&
         weapon.mAmmoCount == 6 && weapon.mTypeID.mID == 1 && armor.mCondition == 0.5 && armor.mTypeID.mType == eArmor &&
         placed.mScale == 2 && placed.mHealth == 100;
}
