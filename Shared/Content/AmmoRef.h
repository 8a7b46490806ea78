#pragma once
// One concrete kind of ammunition: an ammunition type and one of the sub-types it comes in.
// Where it travels as one 32-bit value (ammunition stacks, messages, saves) the type is the low
// 16 bits and the sub-type the high 16 bits. Plain value; any thread.

#include <cstdint>

struct AmmoRef
{
  int16_t mType = -1;    // index in the ammunition-type list
  int16_t mSubType = -1; // index in the sub-type list

  constexpr AmmoRef() = default;
  constexpr AmmoRef(int16_t type, int16_t subType) : mType(type), mSubType(subType) {}

  static constexpr AmmoRef FromPacked(uint32_t packed)
  {
    return AmmoRef(static_cast<int16_t>(packed & 0xFFFFu), static_cast<int16_t>(packed >> 16));
  }
  constexpr uint32_t Packed() const
  {
    return static_cast<uint16_t>(mType) | (static_cast<uint32_t>(static_cast<uint16_t>(mSubType)) << 16);
  }

  // False when either half is -1 (nothing loaded, no ammunition).
  constexpr bool Valid() const { return mType != -1 && mSubType != -1; }

  constexpr bool operator==(const AmmoRef&) const = default;
};

static_assert(sizeof(AmmoRef) == 4, "scripts see AmmoRef as two 16-bit halves");
