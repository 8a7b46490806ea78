// The sounds the client knows before it joins a server: the front end's and the console's clicks.
// Each names its file below the content folders (the build makes them into Sounds/) and plays
// without a place in the world (2D). A server's content declares the game's own sounds.

void AddInterfaceSound(const string &in name, float volume)
{
  SoundFile sound;
  sound.mSoundName = name;
  sound.mFileName = "Sounds\\" + name + ".wav";
  sound.mVolume = volume;
  sound.m2D = true;
  gSound.AddSound(sound);
}

int InstallScript()
{
  AddInterfaceSound("Button Click2D", 0.6);
  AddInterfaceSound("Console Click", 0.4);
  AddInterfaceSound("Console Chat Click", 0.5);
  return 0;
}
