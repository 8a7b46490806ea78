#pragma once
// A rotation as four floats stored w, x, y, z (w first), unit length when it stands for a
// rotation; serves the blending of animation rotations and the orientation in object records.
// Plain value type: any thread.

class Matrix;

class Quaternion
{
public:
  float mW = 1.0f;
  float mX = 0.0f;
  float mY = 0.0f;
  float mZ = 0.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float w, float x, float y, float z) : mW(w), mX(x), mY(y), mZ(z) {}

  // The Hamilton product this * b.
  Quaternion operator*(const Quaternion& b) const;
  bool operator==(const Quaternion&) const = default;

  // The rotation of the upper 3x3 part of a rotation matrix; the inverse of
  // Matrix::FromQuaternion up to the sign.
  static Quaternion FromMatrix(const Matrix& m);
  // Spherical interpolation from q0 (t = 0) to q1 (t = 1) the shorter way round; linear when the
  // two are nearly equal. Not renormalised.
  static Quaternion Slerp(const Quaternion& q0, const Quaternion& q1, float t);
};

static_assert(sizeof(Quaternion) == 16);
