// The game's own sounds and music, which every world shares. The build makes the files: each
// sound is "Sounds\<name>.wav", the music "Music\<name>.ogg". Sounds whose name ends in "2D" (and
// the interface's and the quests' own) play without a place in the world; the others play where
// they happen and fade out between their near and far distance (world units).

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
  AddInterfaceSound("Grapple2D", 0.7);
  AddInterfaceSound("Jump2D", 0.5);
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

int InstallScript()
{
#if CLIENT
  AddSounds();
  AddMusic();
#endif
  return 0;
}
