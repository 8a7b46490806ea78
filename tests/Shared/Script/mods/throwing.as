// Throws; that is logged and counts as success.

int InstallScript()
{
  array<int> values;
  return values[3];
}
