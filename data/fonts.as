// The game's fonts: each names a font file and the role it plays (interface, information, console,
// HUD). The interface toolkit fills this list with the fonts the game ships.

int InstallScript()
{
  return 0;
}
