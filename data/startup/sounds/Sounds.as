// The sounds the client knows before it joins a server: each names a sound file and how it
// plays. The sound system fills this list with the sounds the game ships.

int InstallScript()
{
  return 0;
}
