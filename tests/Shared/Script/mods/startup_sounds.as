// Start-up sounds.

int InstallScript()
{
  gScript.Log("sounds");
  return 0;
}
