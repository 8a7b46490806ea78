#pragma once
// A 4x4 float transform stored row by row: rows right, up, forward and position, each followed by
// its fourth column, (0, 0, 0, 1) for every transform the game builds. Vectors are row vectors
// (p * M), so the translation is the position row and A * B applies A first, then B.
// Projections are left-handed (view space looks along +z). Plain value type: any thread.

#include <type_traits>

#include "Shared/Foundation/Fpt3.h"

class Quaternion;

// Angles in radians that select the rotation constructors of Matrix.
struct RotateX
{
  float mAngle = 0.0f;
};
struct RotateY
{
  float mAngle = 0.0f;
};
struct RotateZ
{
  float mAngle = 0.0f;
};

class Matrix
{
public:
  Fpt3 mRight{1.0f, 0.0f, 0.0f};
  float mRightW = 0.0f;
  Fpt3 mUp{0.0f, 1.0f, 0.0f};
  float mUpW = 0.0f;
  Fpt3 mForward{0.0f, 0.0f, 1.0f};
  float mForwardW = 0.0f;
  Fpt3 mPos{0.0f, 0.0f, 0.0f};
  float mPosW = 1.0f;

  // The identity.
  Matrix() = default;
  // Pure rotations about one axis, position zero.
  explicit Matrix(::RotateX rotation);
  explicit Matrix(::RotateY rotation);
  explicit Matrix(::RotateZ rotation);

  // Sixteen floats row by row, as written into files and messages.
  static Matrix FromFloats(const float values[16]);
  void ToFloats(float values[16]) const;
  // The float in `row`, `column` (both from 0).
  float Get(int row, int column) const;
  void Set(int row, int column, float value);

  // The ordinary product this * b.
  Matrix operator*(const Matrix& b) const;
  bool operator==(const Matrix&) const = default;

  // Overwrite rows 0 to 2 (all four columns) with a rotation about the axis; the position row
  // stays. They set, they do not multiply.
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);
  // Forward = dir normalised, up = forward x up, right = forward x up row, each normalised.
  // The fourth column and the position stay.
  void LookAtDir(Fpt3 dir, Fpt3 up);
  // Multiplies the upper 3x3 part by s.
  void ScaleBasis(float s);

  // The inverse of a rotation-and-translation matrix: transposed 3x3 part and the position
  // taken back through it; the fourth column is copied from the source.
  static Matrix InvertRigid(const Matrix& source);
  // General inverse by cofactors. False, leaving the matrix unchanged, when it is singular.
  bool Invert();

  // Left-handed perspective projection with a vertical field of view in radians.
  static Matrix Perspective(float fieldOfView, float aspect, float nearPlane, float farPlane);
  static Matrix FromQuaternion(const Quaternion& q);
};

static_assert(sizeof(Matrix) == 64 && std::is_trivially_copyable_v<Matrix>);
