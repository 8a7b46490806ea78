// libFuzzer entry: any bytes as one client message through the catalogue's decoders. Build with
// clang and -DVOSTREL_BUILD_FUZZERS=ON, then run build/fuzz/ClientMessageFuzz.

#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 1u << 16)
    return 0;
  PacketData packet(data, static_cast<uint32_t>(size));
  CheckClientMessage(packet);
  return 0;
}
