// Never ends; the host stops it.

int InstallScript()
{
  for (;;)
  {
  }
  return 0;
}
