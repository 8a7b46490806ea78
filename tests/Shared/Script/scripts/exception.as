// A division by zero two calls deep. Keep the line numbers: the failing line is line 12.

int gZero = 0;

int Half(int value)
{
  return value / 2;
}

void Foo()
{
  int broken = Half(4) / gZero;
}

int Caller()
{
  Foo();
  return 1;
}
