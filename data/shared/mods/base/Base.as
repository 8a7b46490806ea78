// The game's own content that every world shares: its weapons and their ammunition and its placed
// objects (both sides, in the same order, so that both count them alike), what a new player starts
// with (the server's), and its sounds and music (the client's). The build makes the files: each model is
// "Models\<name>.tkel", each sound "Sounds\<name>.wav", the music "Music\<name>.ogg". Sounds
// whose name ends in "2D" (and the interface's and the quests' own) play without a place in the
// world; the others play where they happen and fade out between their near and far distance
// (world units).

// A pistol firing 9 mm rounds from a magazine of 12, and a knife.
void AddWeapons()
{
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "9mm Ball";
  ball.mDamage = 30;
  gWeapons.AddAmmoSubType(ball);

  AmmoData rounds;
  rounds.mName = "9mm Rounds";
  rounds.mEditorName = "9mm";
  rounds.mBulletWeight = 0.008;
  rounds.mPowderWeight = 0.0004;
  rounds.mCaseWeight = 0.004;
  rounds.mBasePrice = 0.5;
  rounds.AddSubType("9mm Ball");
  gWeapons.AddAmmo(rounds);

  ProjectileAttack shot;
  shot.mAttackTime = 0.25;
  shot.mAttackSound = "Pistol Shot";
  shot.mEnduranceFired = 1;
  shot.mProjectileSpeed = 360;
  shot.mSpread = 0.01;
  shot.mRecoil = 0.3;
  Magazine magazine;
  magazine.mAmmoEditorName = "9mm";
  magazine.mClipSize = 12;
  magazine.mReloadTime = 1.5;
  magazine.mReloadSound2D = "Ammobox Pickup2D";
  WeaponData pistol;
  pistol.mName = "Pistol";
  pistol.mEditorName = "Pistol";
  pistol.mType = "Pistol";
  pistol.mInfo = "A plain 9 mm pistol.";
  pistol.mWeaponModel = "Models\\Pistol.tkel";
  pistol.mWeaponAnimation = "Pistol";
  pistol.mWeight = 0.9;
  pistol.mBasePrice = 120;
  pistol.mDurability = 0.001;
  pistol.AddAttack(shot);
  pistol.AddMagazine(magazine);
  gWeapons.AddWeapon(pistol);

  MeleeAttack stab;
  stab.mAttackTime = 0.6;
  stab.mAttackSound = "Knife Swing";
  stab.mEnduranceFired = 3;
  stab.mAttackDamage = DamageData(25, 5);
  stab.mAttackRange = 3;
  WeaponData knife;
  knife.mName = "Knife";
  knife.mEditorName = "Knife";
  knife.mType = "Knife";
  knife.mInfo = "A sharp knife for butchering and for close fights.";
  knife.mWeaponModel = "Models\\Knife.tkel";
  knife.mWeaponAnimation = "Knife";
  knife.mWeight = 0.3;
  knife.mBasePrice = 20;
  knife.mDurability = 0.01;
  knife.AddAttack(stab);
  gWeapons.AddWeapon(knife);
}

// A placed object type of the made models: NewObjectType("Crate", "Models\\Crate.tkel", eContainer).
ObjectData@ NewObjectType(const string &in name, const string &in model, ObjectClass objectClass)
{
  ObjectData data;
  data.mName = name;
  data.mEditorName = name;
  data.mModelName = model;
  data.mObjectClass = objectClass;
  data.mCategory = "Base";
  data.mMinScale = 1;
  data.mMedScale = 1;
  data.mMaxScale = 1;
  return data;
}

// A lamp burns while its power network gives it kLampPower watts: the server draws the power and
// sets the lamp's state (1 lit, 0 dark), the client lights it by that state.
const float kLampPower = 60;

class Lamp
{
  ObjectRef@ mSelf;
#if SERVER
  void Initilize(ObjectRef@ self)
  {
    @mSelf = self;
    gObjects.AddPowerDraw(PowerFunction(this.Power));
  }

  void Power()
  {
    Object@ lamp = mSelf.GetObject();
    if (lamp is null)
      return;
    uint state = lamp.DrawPower(kLampPower) ? 1 : 0;
    if (lamp.mState == state)
      return;
    lamp.mState = state;
    lamp.UpdateTimestamp();
  }
#endif
#if CLIENT
  Light@ mLight;

  void Initilize(ObjectRef@ self)
  {
    @mSelf = self;
    @mLight = Light();
    mLight.mOwner = self;
    mLight.mOffset = Fpt3(0, 3.6, 0); // just below the head
    mLight.mIntensity = 1.5;
    mLight.SetDistance(30, 0.01);
    if (self.GetObject().mState == 1)
      mLight.Enable();
  }

  void StateChange(uint state)
  {
    if (state == 1)
      mLight.Enable();
    else
      mLight.Disable();
  }
#endif
}

// A crate to store things in, a furnace that smelts with fuel, a generator that turns fuel into
// power, a battery that stores it, and a lamp that uses it.
void AddObjects()
{
  ObjectData@ crate = NewObjectType("Crate", "Models\\Crate.tkel", eContainer);
  crate.mDescription = "A wooden crate to keep things in.";
  crate.mHP = 100;
  crate.mContextText = "Open";
  gObjects.AddObjectData(crate);

  ObjectData@ furnace = NewObjectType("Furnace", "Models\\Furnace.tkel", eFurnace);
  furnace.mDescription = "Smelts ore and bakes with the heat of burning fuel.";
  furnace.mHP = 300;
  furnace.mSmelterClass = "Furnace";
  furnace.mCapacityRecipe = 50;
  furnace.mCapacityFuel = 50;
  furnace.mFuelUsage = 1;
  furnace.mContextText = "Use";
  gObjects.AddObjectData(furnace);

  ObjectData@ generator = NewObjectType("Generator", "Models\\Generator.tkel", eGenerator);
  generator.mDescription = "Burns fuel to power what is wired to it.";
  generator.mHP = 200;
  generator.mCapacityFuel = 50;
  generator.mPowerMax = 2000;
  generator.mFuelUsage = 0.05;
  generator.mIdleFuelUsage = 0.01;
  generator.mPowerSource = true;
  generator.mContextText = "Use";
  gObjects.AddObjectData(generator);

  ObjectData@ battery = NewObjectType("Battery", "Models\\Battery.tkel", eBattery);
  battery.mDescription = "Stores the power of a network to give it back when the generator stops.";
  battery.mHP = 100;
  battery.mCapacityFuel = 500000; // joules
  battery.mPowerMax = 500;
  battery.mPowerSource = true;
  battery.mPowerSink = true;
  gObjects.AddObjectData(battery);

  ObjectData@ lamp = NewObjectType("Lamp", "Models\\Lamp.tkel", eNormal);
  lamp.mDescription = "Lights its surroundings while it has power.";
  lamp.mHP = 50;
  lamp.mPowerSink = true;
  lamp.SetObjectClass("base", "Lamp");
  gObjects.AddObjectData(lamp);
}

#if SERVER
// What a new player starts with: the pistol with rounds for it, and the knife.
int GiveStartItems(User@ user)
{
  user.AddWeapon("Pistol", 1.0, 1);
  user.AddAmmo("9mm", "9mm Ball", 48);
  user.AddWeapon("Knife", 1.0, 1);
  return 0;
}
#endif

#if CLIENT
void AddSound(const string &in name, bool flat, float volume, float nearDistance, float farDistance)
{
  SoundFile sound;
  sound.mSoundName = name;
  sound.mFileName = "Sounds\\" + name + ".wav";
  sound.mVolume = volume;
  sound.m2D = flat;
  sound.mMinDist = nearDistance;
  sound.mMaxDist = farDistance;
  gSound.AddSound(sound);
}

void AddInterfaceSound(const string &in name, float volume)
{
  AddSound(name, true, volume, 1, 10000);
}

void AddWorldSound(const string &in name, float volume, float nearDistance, float farDistance)
{
  AddSound(name, false, volume, nearDistance, farDistance);
}

void AddSounds()
{
  AddInterfaceSound("Ammobox Pickup2D", 0.7);
  AddInterfaceSound("Brake2D", 0.6);
  AddInterfaceSound("Button Click2D", 0.6);
  AddInterfaceSound("Console Chat Click", 0.5);
  AddInterfaceSound("Console Click", 0.4);
  AddInterfaceSound("Death Tumble2D", 0.8);
  AddInterfaceSound("Flashlight Off2D", 0.5);
  AddInterfaceSound("Flashlight On2D", 0.5);
  AddInterfaceSound("Grapple2D", 0.7);
  AddInterfaceSound("Jump2D", 0.5);
  AddInterfaceSound("Landing2D", 0.6);
  AddInterfaceSound("Material Mining Failure2D", 0.6);
  AddInterfaceSound("Material Mining2D", 0.7);
  AddInterfaceSound("Material Place2D", 0.7);
  AddInterfaceSound("Quest Objective Complete", 0.8);
  AddInterfaceSound("Running2D", 0.5);
  AddInterfaceSound("UnderWater2D", 0.5);
  AddInterfaceSound("WaterWalking2D", 0.5);
  AddInterfaceSound("Wind2D", 0.4);

  AddWorldSound("Explosion", 1.0, 20, 2000);
  AddWorldSound("Impact Dirt", 0.7, 4, 300);
  AddWorldSound("Impact Flesh", 0.8, 4, 300);
  AddWorldSound("Impact Metal", 0.7, 4, 400);
  AddWorldSound("Impact Stone", 0.7, 4, 300);
  AddWorldSound("Impact Wood", 0.7, 4, 300);
  AddWorldSound("Knife Swing", 0.6, 2, 100);
  AddWorldSound("Ocean", 0.5, 20, 2000);
  AddWorldSound("Pistol Shot", 1.0, 10, 1500);
  AddWorldSound("Running", 0.5, 4, 200);

  // The first quest's greeting, shown with its words while it plays.
  SoundFile voice;
  voice.mSoundName = "Quest Game Start";
  voice.mFileName = "Sounds\\Quest Game Start.wav";
  voice.mSubtitle = "Welcome, settler. Dig in, build a shelter and keep the lights on.";
  voice.m2D = true;
  gSound.AddSound(voice);
}

void AddMusic()
{
  MusicFile game;
  game.mFilename = "Music\\Game.ogg";
  game.mVolume = 0.8;
  gMusic.AddMusic(game);
  MusicFile death;
  death.mFilename = "Music\\Death.ogg";
  gMusic.AddDeathMusic(death);
}
#endif

#if CLIENT
// What a bullet's hit sounds like on each kind of surface; "Flesh" is the players' and creatures'.
void AddImpactSets()
{
  array<string> kinds = {"Dirt", "Flesh", "Metal", "Stone", "Wood"};
  for (uint i = 0; i < kinds.length(); ++i)
  {
    ImpactSet set;
    set.mImpactSetName = kinds[i];
    set.mBulletImpactSound = "Impact " + kinds[i];
    gImpacts.AddImpactSet(set);
  }
}
#endif

int InstallScript()
{
  AddWeapons();
  AddObjects();
#if SERVER
  gUsers.AddFirstSpawnScript(GiveStartItems);
#endif
#if CLIENT
  AddSounds();
  AddMusic();
  AddImpactSets();
#endif
  return 0;
}
