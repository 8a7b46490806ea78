// A wildlife mod: two factions that name each other before both exist, wolves twice under one
// key, and an avatar with weapon placements.

void GoreBurst(Fpt3 at)
{
}

void InstallFactions()
{
  Faction wolves;
  wolves.mName = "Wolves";
  wolves.mDefaultUserReaction = -0.5;
  // No deer yet: a placeholder takes index 0.
  wolves.AddReaction("Deer", 1, 2, 3, 4);
  wolves.AddFood("Raw Meat", 1.5, 0.6);
  gNPCs.AddFaction(wolves);

  Faction deer;
  deer.mName = "Deer";
  deer.AddReaction("WOLVES", 5, 0, 0, 0);
  gNPCs.AddFaction(deer);
}

// A faction declared again replaces the stored one, tables and all; the record reads as new.
bool RedeclareWolves()
{
  Faction wolves;
  wolves.mName = "wolves";
  wolves.AddFood("Berries", 1, 1);
  gNPCs.AddFaction(wolves);
  return wolves.mName == "" && wolves.mDefaultUserReaction == 1;
}

bool InstallNPCs()
{
  NPCData t;
  t.mName = "Grey Wolf";
  t.mEditorName = "Wolf";
  t.mFactionName = "Wolves";
  t.mModelName = "NPC\\Wolf.tkel";
  t.mMeatName = "Raw Meat";
  t.mHP = 80;
  t.mSpeed = 55;
  t.mQuadruped = false;
  t.mInteract = true;
  t.mGoreHP = 50;
  t.SetGoreScript(@GoreBurst);
  gNPCs.AddNPC(t);
  bool reset = t.mName == "" && t.mEditorName == "" && t.mHP == 100 && t.mSpeed == 40 && t.mQuadruped &&
               !t.mInteract && t.mMinScale == 0.5 && t.mAttackRangeHeightMin == -5 && t.mSightRange == 600 &&
               t.mMeatAmount == 1 && t.mGoreHP == 200 && t.mFactionName == "";

  t.mName = "Alpha Wolf";
  t.mEditorName = "WOLF";
  gNPCs.AddNPC(t);
  return reset && gNPCs.GetNPCTypeID("wolf") == 0 && gNPCs.GetNPCTypeID("Bear") == 4294967295;
}

bool InstallAvatars()
{
  WeaponAttachment rifle;
  rifle.mName = "Rifle";
  rifle.mArmOffset = Fpt3(1, 2, 3);
  WeaponAttachment copy;
  copy = rifle;

  AvatarData ranger;
  ranger.mName = "Ranger";
  ranger.mFileName = "Avatars\\Ranger.tkel";
  ranger.mBackstory = "Grew up in the woods.";
  ranger.AddWeaponAttachment(rifle);
  rifle.mName = "Pistol";
  ranger.AddWeaponAttachment(rifle);
  gNPCs.AddAvatar(ranger);
  return ranger.mName == "" && ranger.mFileName == "" && rifle.mName == "Pistol" && copy.mName == "Rifle" &&
         copy.mArmOffset.mY == 2;
}
