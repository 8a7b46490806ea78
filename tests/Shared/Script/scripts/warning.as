// Builds, with one warning: the inner variable hides the outer one.

int Shadow()
{
  int value = 1;
  {
    int value = 2;
  }
  return value;
}
