// Never returns.

int InstallScript()
{
  int turns = 0;
  while (true)
    turns++;
  return turns;
}
