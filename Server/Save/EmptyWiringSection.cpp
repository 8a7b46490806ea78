/*
 * Writes an empty wiring section and skips over a stored one, so that whatever follows it is read
 * from the right byte.
 */
#include "Server/Save/EmptyWiringSection.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
// Id, two object ids and the point count.
constexpr uint32_t kWireHead = 16;
constexpr uint32_t kPointBytes = 12;
} // namespace

namespace EmptyWiringSection
{
void Write(PacketData& save)
{
  save.AddInt(0);
}

int Read(PacketData& save)
{
  uint32_t wires = save.GetCount(kWireHead);
  for (uint32_t i = 0; i < wires && !save.IsBad(); ++i)
  {
    // The head's last 4 bytes are the point count, read next. A wire with 2 points takes 16 + 24 =
    // 40 bytes.
    save.Skip(kWireHead - 4);
    uint32_t points = save.GetCount(kPointBytes);
    save.Skip(points * kPointBytes);
  }
  if (save.IsBad())
  {
    LOG_ERROR("The wiring section of the save is damaged");
    return -1;
  }
  if (wires > 0)
    LOG_WARNING(std::to_string(wires) + " wires in the save are not kept by this server");
  return 0;
}
} // namespace EmptyWiringSection
