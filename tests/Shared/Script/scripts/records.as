// Creates records of the host's counted test type and lets go of them.

int DropRecord()
{
  Widget@ kept = Widget();
  Widget second;
  @kept = null;
  gScript.Log("after drop");
  return 0;
}

Widget@ gKept;

int KeepRecord()
{
  @gKept = Widget();
  gKept.mSize = 7;
  return gKept.mSize;
}
