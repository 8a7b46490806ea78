/*
 * Wraps a placed-cube tree's ray cast as a callback that carries the tree's address and writes the
 * distance only on a hit.
 */
#include "Client/Objects/PlacedCubeRay.h"

#include "Client/World/CubeOctTree.h"

Callback<bool(Fpt3 origin, Fpt3 direction, float& distance)> PlacedCubeRay(const CubeOctTree& tree)
{
  // The const_cast only fits the address into the callback's void pointer; the function casts it
  // back to const before use.
  return {const_cast<CubeOctTree*>(&tree), [](void* cubes, Fpt3 origin, Fpt3 direction, float& distance) {
            CubeRayHit hit;
            if (!static_cast<const CubeOctTree*>(cubes)->RayCast(origin, direction, hit))
              return false;
            distance = hit.mDistance;
            return true;
          }};
}
