// Does not compile: the statement on line 5 lacks its semicolon.

int Broken()
{
  int value = 1
  return value;
}
