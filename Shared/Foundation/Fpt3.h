#pragma once
// A position or direction of three floats; the layout (x, y, z, 12 bytes, no padding) is the one
// written into messages and files. The world is z-up; one voxel cell spans 2 units.
// Plain value type: any thread.

#include <cstdint>

class Matrix;

class Fpt3
{
public:
  float mX = 0.0f;
  float mY = 0.0f;
  float mZ = 0.0f;

  constexpr Fpt3() = default;
  constexpr Fpt3(float x, float y, float z) : mX(x), mY(y), mZ(z) {}

  constexpr Fpt3 operator+(Fpt3 b) const { return {mX + b.mX, mY + b.mY, mZ + b.mZ}; }
  constexpr Fpt3 operator-(Fpt3 b) const { return {mX - b.mX, mY - b.mY, mZ - b.mZ}; }
  constexpr Fpt3 operator-() const { return {-mX, -mY, -mZ}; }
  // Componentwise product.
  constexpr Fpt3 operator*(Fpt3 b) const { return {mX * b.mX, mY * b.mY, mZ * b.mZ}; }
  constexpr Fpt3 operator*(float c) const { return {mX * c, mY * c, mZ * c}; }
  // Row vector times the upper 3x3 part of the matrix: the translation row is not added.
  Fpt3 operator*(const Matrix& m) const;
  Fpt3& operator+=(Fpt3 b) { return *this = *this + b; }
  Fpt3& operator-=(Fpt3 b) { return *this = *this - b; }
  Fpt3& operator*=(float c) { return *this = *this * c; }
  constexpr bool operator==(const Fpt3&) const = default;

  constexpr float Dot(Fpt3 b) const { return mX * b.mX + mY * b.mY + mZ * b.mZ; }
  constexpr Fpt3 CrossProduct(Fpt3 b) const
  {
    return {mY * b.mZ - mZ * b.mY, mZ * b.mX - mX * b.mZ, mX * b.mY - mY * b.mX};
  }
  // The squared length: no square root.
  constexpr float Scaler() const { return mX * mX + mY * mY + mZ * mZ; }
  float Length() const;

  // Scales to unit length and returns 1 / length; lengths below 1e-8 count as 1e-8, so a zero
  // vector stays zero.
  float Normalize();
  // Shortens the vector to maxLength when it is longer.
  void ClampLength(float maxLength);
  // In place: the row vector times the upper 3x3 part of the matrix.
  void Rotate(const Matrix& m);

  // Quadratic drag: v -= v * |v| * k * dt; a component that changes sign becomes 0.
  void ApplyDrag(float k, float dt);
  // Constant deceleration along v above `speed`, proportional below it; a component that
  // changes sign becomes 0.
  void ApplyFriction(float k, float dt, float speed);

  // (x, y, z) and (x, y, z, 0) as IEEE binary16 values.
  void ToHalf3(uint16_t out[3]) const;
  void ToHalf4(uint16_t out[4]) const;
};

static_assert(sizeof(Fpt3) == 12);

// The whole world unit a coordinate lies in, truncated toward zero. A value that is not finite
// reads as 0 and values beyond +-1e9 (far outside any map) are held there, so the conversion of
// a client's or a script's coordinate is always defined.
int32_t TruncateCoordinate(float value);
