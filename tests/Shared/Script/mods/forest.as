// A mod's install script: tells which side built it and uses a shared helper by include.
#include "Common.AS"

int InstallScript()
{
#if CLIENT
  Announce("forest on CLIENT");
#endif
#if SERVER
  Announce("forest on SERVER");
#endif
  return 0;
}
