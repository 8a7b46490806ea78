// The host's Complain logs the call stack of the running script.

void Deep()
{
  Complain();
}

int Top()
{
  Deep();
  return 0;
}
