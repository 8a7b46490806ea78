// The math value types as scripts use them; the host compares each result.

Fpt3 Add() { return Fpt3(1, 2, 3) + Fpt3(4, 5, 6); }
Fpt3 Subtract() { return Fpt3(1, 2, 3) - Fpt3(4, 6, 8); }
Fpt3 Negate() { return -Fpt3(1, -2, 3); }
Fpt3 MultiplyComponents() { return Fpt3(1, 2, 3) * Fpt3(2, 3, 4); }
Fpt3 Scale() { return Fpt3(1, 2, 3) * 0.5f; }
Fpt3 Cross() { Fpt3 x(1, 0, 0); return x.CrossProduct(Fpt3(0, 1, 0)); }
Fpt3 Normalized() { Fpt3 v(3, 0, 4); v.Normalize(); return v; }
Fpt3 NormalizedZero() { Fpt3 v(0, 0, 0); v.Normalize(); return v; }
Fpt3 DefaultFpt3() { Fpt3 v; return v; }
Fpt3 ChainedOperators() { Fpt3 a(1, 1, 1); a.mY = 5; return (a + a) * 2.0f - Fpt3(0, 0, 1); }

// The vector is rotated, never moved: the position row is left out.
Fpt3 TimesMatrix()
{
  Matrix m(RotateZ(1.5707963f));
  m.mPos = Fpt3(5, 5, 5);
  return Fpt3(1, 0, 0) * m;
}

float Scaler() { return Fpt3(1, 2, 3).Scaler(); }

Ipt3 MakeIpt3() { return Ipt3(1, 2, 3); }
Ipt3 DefaultIpt3() { Ipt3 p; return p; }

Matrix Identity() { Matrix m; return m; }
Matrix AboutX(float angle) { return Matrix(RotateX(angle)); }
Matrix AboutY(float angle) { return Matrix(RotateY(angle)); }
Matrix AboutZ(float angle) { return Matrix(RotateZ(angle)); }

// RotateY replaces the rotation part and keeps the position.
Matrix RotateInPlace(float angle)
{
  Matrix m(RotateX(0.3f));
  m.mPos = Fpt3(7, 8, 9);
  m.RotateY(angle);
  return m;
}

Matrix LookAlong()
{
  Matrix m;
  m.LookAtDir(Fpt3(0, 0, 2), Fpt3(0, 1, 0));
  return m;
}

// A is applied first, then B.
Matrix Product()
{
  Matrix a;
  a.mPos = Fpt3(1, 0, 0);
  Matrix b(RotateZ(1.5707963f));
  return a * b;
}

float RowLength()
{
  Matrix m(RotateY(0.7f));
  return m.mForward.Scaler();
}
