#pragma once
// One tunnel between two cave nodes: a tube whose radius tapers from the start to the end.
// Subdivide bends it at random into pieces of at most a given length; Dig digs each as a tapered
// capsule with the chunk flood. Cell coordinates. Engine thread only, holding the engine lock.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <vector>

class ChunkFlood;
class WorldMap;

class Tunnel
{
public:
  // Halves the tunnel at a randomly moved middle point (with a randomly changed radius, kept
  // between mMinRadius and mMaxRadius) until the pieces are at most minLength long; pieces
  // receives them from the start on. Each level down moves the middle 0.9 times as far and changes
  // the radius 0.8 times as much.
  void Subdivide(float minLength, float displacement, float radiusJitter, std::vector<Tunnel>& pieces) const;
  // Digs the pieces in order, each as a tapered capsule flooded from the chunk whose jittered
  // cells hold its start; the cells of all of them are worked out ahead at once. A piece that digs
  // nothing is logged. Draws nothing. -1 when a quit stopped the digging, else 0.
  static int Dig(const std::vector<Tunnel>& pieces, ChunkFlood& flood, const WorldMap& map);
  // Whether the jittered cell lies inside the capsule; direction = mEnd - mStart and
  // lengthSquared its squared length (0 makes a sphere around mStart).
  bool Contains(Ipt3 cell, Fpt3 direction, float lengthSquared, const WorldMap& map) const;

  Fpt3 mStart;
  Fpt3 mEnd;
  float mStartRadius = 0.0f;
  float mEndRadius = 0.0f;
  float mMaxRadius = 8.0f;
  float mMinRadius = 3.0f;
};
