// Reaches for the game's own functions, which a console module cannot see.

int Roll()
{
  gScript.Log("roll");
  return int(Random(6));
}

float Length()
{
  Fpt3 v(1, 2, 3);
  return v.Scaler();
}
