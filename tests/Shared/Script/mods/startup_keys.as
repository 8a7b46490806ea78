// Key bindings: the include comes from the start-up data folder.
#include "Common.as"

int InstallScript()
{
  Announce("keys");
  return 0;
}
