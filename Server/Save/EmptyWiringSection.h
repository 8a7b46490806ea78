#pragma once
// Section 6 of the world save (the wiring networks) until wires are kept on this server: it writes
// an int32 count of 0, and reads past the wires a save holds (int32 id, int32 start object, int32
// end object, uint32 n, n points of 3 floats each), which are then lost with a log line.
// Engine thread only.

class PacketData;

namespace EmptyWiringSection
{
void Write(PacketData& save);
// 0, or -1 with a log line when the section is damaged.
int Read(PacketData& save);
} // namespace EmptyWiringSection
