/*
 * Reads floats and marks the packet bad on NaN or infinity, so decoders can read every field and
 * check once through Result.
 */
#include "Shared/Protocol/FieldReaders.h"

#include "Shared/Foundation/PacketData.h"

#include <cmath>

namespace FieldReaders
{
int Result(const PacketData& packet)
{
  return packet.IsBad() ? -1 : 0;
}

float FiniteFloat(PacketData& packet)
{
  float value = packet.GetFloat();
  // A packet that is already bad is not marked again here, so NaN cannot add a second reason.
  if (!packet.IsBad() && !std::isfinite(value))
    packet.MarkBad("float field not finite");
  return value;
}

Fpt3 FiniteFpt3(PacketData& packet)
{
  float x = FiniteFloat(packet);
  float y = FiniteFloat(packet);
  float z = FiniteFloat(packet);
  return Fpt3(x, y, z);
}
} // namespace FieldReaders
