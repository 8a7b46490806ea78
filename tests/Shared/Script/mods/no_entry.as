// Builds, but lacks the entry function.

int Setup()
{
  return 0;
}
