// The smallest install script: says its module name.

int InstallScript()
{
  gScript.Log("installed " + gModule);
  return 0;
}

string gModule = "plain";
