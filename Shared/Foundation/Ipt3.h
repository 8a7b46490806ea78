#pragma once
// Integer cell and chunk coordinates. Plain value type: any thread.

#include <cstdint>

class Ipt3
{
public:
  int32_t mX = 0;
  int32_t mY = 0;
  int32_t mZ = 0;

  constexpr Ipt3() = default;
  constexpr Ipt3(int32_t x, int32_t y, int32_t z) : mX(x), mY(y), mZ(z) {}

  constexpr Ipt3 operator+(Ipt3 b) const { return {mX + b.mX, mY + b.mY, mZ + b.mZ}; }
  constexpr Ipt3 operator-(Ipt3 b) const { return {mX - b.mX, mY - b.mY, mZ - b.mZ}; }
  constexpr bool operator==(const Ipt3&) const = default;
};

static_assert(sizeof(Ipt3) == 12);
