/*
 * The parts of the cube tree's rules that need no node type: the check AddCube makes before it
 * touches the tree, and the log line for a failed read.
 */
#include "Shared/World/CubeTree.h"

#include "Shared/Foundation/ErrorLog.h"

#include <string>

namespace CubeTreeRules
{
int CheckAddedCube(float size, int32_t material)
{
  if (material < 0 || material > kMaxMaterial)
  {
    LOG_ERROR("Cube material " + std::to_string(material) + " is outside 0 to " + std::to_string(kMaxMaterial));
    return -1;
  }
  // Negated so that a NaN size is refused too.
  if (!(size >= kMinCubeSize))
  {
    LOG_ERROR("Cube size " + std::to_string(size) + " is below the smallest cube");
    return -1;
  }
  return 0;
}

void ReportDamagedStream()
{
  LOG_ERROR("The placed cubes are damaged; no cube was loaded");
}
} // namespace CubeTreeRules
