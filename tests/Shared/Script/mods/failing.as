// Reports failure; the mods after it still load.

int InstallScript()
{
  gScript.Log("failing runs");
  return -1;
}
