// Tries to read a file outside the data folders.
#include "..\..\secret.as"

int InstallScript()
{
  return 0;
}
