// Fonts.

int InstallScript()
{
  gScript.Log("fonts");
  return 0;
}
