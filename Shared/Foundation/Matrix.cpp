/*
 * Does the transform's arithmetic through two views of the same 64 bytes: the named rows, and
 * sixteen floats indexed row * 4 + column. Index-based methods copy the floats out with ToFloats,
 * compute on the copy and write back through FromFloats. The rotation constructors and setters
 * share one helper that replaces the first three rows, while LookAtDir, ScaleBasis and InvertRigid
 * work on the named rows directly.
 */
#include "Shared/Foundation/Matrix.h"

#include <cmath>
#include <cstring>

#include "Shared/Foundation/Quaternion.h"

namespace
{
Matrix FromRows(const float (&rows)[16])
{
  return Matrix::FromFloats(rows);
}

// Rows 0 to 2 of the rotations about x, y and z.
void RotationRows(int axis, float angle, float rows[12])
{
  float c = std::cos(angle);
  float s = std::sin(angle);
  // Each row is the image of one axis, as row vectors need: a quarter turn about z has c = 0 and s
  // = 1, so the right row becomes (0, 1, 0) and x turns into y.
  const float aboutX[12] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0};
  const float aboutY[12] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0};
  const float aboutZ[12] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0};
  const float* chosen = axis == 0 ? aboutX : axis == 1 ? aboutY : aboutZ;
  std::memcpy(rows, chosen, sizeof(float) * 12);
}

// Reads the current floats first because RotationRows fills just the first twelve; the position
// row goes back unchanged. In the constructors that row still holds its default (0, 0, 0, 1).
void SetRotationRows(Matrix& m, int axis, float angle)
{
  float values[16];
  m.ToFloats(values);
  RotationRows(axis, angle, values);
  m = Matrix::FromFloats(values);
}
} // namespace

Matrix::Matrix(::RotateX rotation)
{
  SetRotationRows(*this, 0, rotation.mAngle);
}

Matrix::Matrix(::RotateY rotation)
{
  SetRotationRows(*this, 1, rotation.mAngle);
}

Matrix::Matrix(::RotateZ rotation)
{
  SetRotationRows(*this, 2, rotation.mAngle);
}

// The byte copy relies on the members lying in row order without padding; reordering the fields
// would change what the indices here mean.
Matrix Matrix::FromFloats(const float values[16])
{
  Matrix m;
  std::memcpy(static_cast<void*>(&m), values, sizeof(Matrix));
  return m;
}

void Matrix::ToFloats(float values[16]) const
{
  std::memcpy(values, this, sizeof(Matrix));
}

float Matrix::Get(int row, int column) const
{
  float values[16];
  ToFloats(values);
  return values[row * 4 + column];
}

void Matrix::Set(int row, int column, float value)
{
  float values[16];
  ToFloats(values);
  values[row * 4 + column] = value;
  *this = FromFloats(values);
}

Matrix Matrix::operator*(const Matrix& b) const
{
  float x[16];
  float y[16];
  float out[16];
  ToFloats(x);
  b.ToFloats(y);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i * 4 + j] = x[i * 4] * y[j] + x[i * 4 + 1] * y[4 + j] + x[i * 4 + 2] * y[8 + j] + x[i * 4 + 3] * y[12 + j];
  return FromFloats(out);
}

void Matrix::RotateX(float angle)
{
  SetRotationRows(*this, 0, angle);
}

void Matrix::RotateY(float angle)
{
  SetRotationRows(*this, 1, angle);
}

void Matrix::RotateZ(float angle)
{
  SetRotationRows(*this, 2, angle);
}

// Forward must be set first, since both cross products read it. A dir parallel to up has a zero
// cross product and so defines no up row.
void Matrix::LookAtDir(Fpt3 dir, Fpt3 up)
{
  mForward = dir;
  mForward.Normalize();
  mUp = mForward.CrossProduct(up);
  mUp.Normalize();
  mRight = mForward.CrossProduct(mUp);
  mRight.Normalize();
}

void Matrix::ScaleBasis(float s)
{
  mRight *= s;
  mUp *= s;
  mForward *= s;
}

// Transposing undoes a rotation only when the rows have unit length: after ScaleBasis(2), source
// times result would have 4, not 1, in the first three diagonal places. With no rotation, position
// (3, 0, 0) becomes (-3, 0, 0).
Matrix Matrix::InvertRigid(const Matrix& source)
{
  Matrix result = source;
  result.mRight = {source.mRight.mX, source.mUp.mX, source.mForward.mX};
  result.mUp = {source.mRight.mY, source.mUp.mY, source.mForward.mY};
  result.mForward = {source.mRight.mZ, source.mUp.mZ, source.mForward.mZ};
  Fpt3 p = source.mPos;
  result.mPos = -Fpt3(p.Dot(source.mRight), p.Dot(source.mUp), p.Dot(source.mForward));
  return result;
}

bool Matrix::Invert()
{
  float m[16];
  float inv[16];
  ToFloats(m);

  // The cofactors of row 0 come first because the determinant needs just these four, so a singular
  // matrix leaves before the other twelve are worked out and before anything is written.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];

  // Expanded along row 0.
  float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // NaN compares unequal to zero, so it needs its own test.
  if (determinant == 0.0f || std::isnan(determinant))
    return false;

  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  float scale = 1.0f / determinant;
  for (float& value : inv)
    value *= scale;
  *this = FromFloats(inv);
  return true;
}

// With near 1 and far 101, depth is 1.01 and the last row adds -1.01, so view z 1 maps to 0 and
// 101 maps to (102.01 - 1.01) / 101 = 1. The 1 in the fourth column puts view z into w for the
// perspective divide.
Matrix Matrix::Perspective(float fieldOfView, float aspect, float nearPlane, float farPlane)
{
  float yScale = 1.0f / std::tan(fieldOfView / 2.0f);
  float depth = farPlane / (farPlane - nearPlane);
  return FromRows({yScale / aspect, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -nearPlane * farPlane / (farPlane - nearPlane), 0});
}

// Assumes a unit quaternion, for nothing here divides by its length. A quarter turn about z, w = z
// = 0.7071, gives the right row (0, 1, 0), as RotateZ does.
Matrix Matrix::FromQuaternion(const Quaternion& q)
{
  float w = q.mW;
  float x = q.mX;
  float y = q.mY;
  float z = q.mZ;
  return FromRows({1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
                   2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
                   2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,
                   0, 0, 0, 1});
}
