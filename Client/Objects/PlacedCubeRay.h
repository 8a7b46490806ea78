#pragma once
// What stops a falling world object on a placed cube: the object manager's cube test
// (ObjectManager::mCubeRay) answered by the client's placed-cube tree. Main thread only.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Network/Callback.h"

class CubeOctTree;

// The first placed cube of the tree along the ray from the origin in the unit direction: true with
// the distance to where the ray enters it (negative from inside a cube). The tree must outlive
// the callback.
Callback<bool(Fpt3 origin, Fpt3 direction, float& distance)> PlacedCubeRay(const CubeOctTree& tree);
