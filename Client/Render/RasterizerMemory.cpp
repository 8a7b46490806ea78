#include "Client/Render/RasterizerMemory.h"

#include "Client/Render/SoftwareRendererProfile.h"
#include "Shared/Foundation/ErrorLog.h"

#include <malloc.h>

namespace
{
// Blocks up to the largest size the heap takes come from the heap rather than from mappings of
// their own; freed memory at the heap's top up to the trim threshold stays mapped.
constexpr int kMapThreshold = 32 << 20;
constexpr int kTrimThreshold = 512 << 20;
} // namespace

bool RasterizerMemory::KeepForSoftwareRenderer(const std::string& rendererName)
{
  if (!SoftwareRendererProfile::IsSoftwareRenderer(rendererName))
    return false;
  if (mallopt(M_MMAP_THRESHOLD, kMapThreshold) == 0 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 0)
  {
    LOG_WARNING("Software renderer " + rendererName + ": the heap could not be set to keep freed memory");
    return false;
  }
  LOG_INFO("Software renderer " + rendererName + ": freed heap memory is kept for the next draws (up to " +
           std::to_string(kTrimThreshold >> 20) + " MiB)");
  return true;
}
