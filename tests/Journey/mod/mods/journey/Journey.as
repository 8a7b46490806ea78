// The journey mod: beside the default world and the base mod it puts what each step of
// scripts/play-journey needs within a short walk of a new player, and logs where it put it so that
// the script can find it. It adds nothing else to the game.

int InstallScript()
{
  return 0;
}
