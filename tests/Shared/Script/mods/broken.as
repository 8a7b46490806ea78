// Does not compile.

int InstallScript()
{
  return undefinedName;
}
