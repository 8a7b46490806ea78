#pragma once
// Checked field reads that the message readers of both directions share. A value out of range
// turns the reader bad with the reason, as a read past the end does.

#include "Shared/Foundation/Fpt3.h"

class PacketData;

namespace FieldReaders
{
// 0 while the reader is good, -1 once it is bad.
int Result(const PacketData& packet);
float FiniteFloat(PacketData& packet);
Fpt3 FiniteFpt3(PacketData& packet);
} // namespace FieldReaders
