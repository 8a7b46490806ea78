// The host's CallInner runs Inner on the same context while Outer is still running.

int Inner(int value)
{
  gScript.Log("inner " + value);
  return value * 2;
}

int Broken(int value)
{
  int zero = 0;
  return value / zero;
}

int Outer()
{
  int before = 5;
  int doubled = CallInner("int Inner(int)", before);
  int failed = CallInner("int Broken(int)", before);
  gScript.Log("outer " + doubled + " " + failed);
  return doubled + before;
}

int Spin(int value)
{
  while (true)
    value++;
  return value;
}

// The outer run's time limit also stops the nested run, and then the outer one at its next
// statement: the log line is never reached.
int CallsSpinner()
{
  CallInner("int Spin(int)", 1);
  gScript.Log("after the spinner");
  while (true)
  {
  }
  return 0;
}
