#pragma once
// The live NPCs of one moment as a compact list of where they stand and how far their bounds may
// reach, filed on a grid, so that the many ray casts of one projectile step look only at
// the NPCs near their paths. The NPC manager frees NPCs only in its own step, so a list taken at
// the start of the projectile step stays valid through it; NPCs made after it was taken are not
// in it. Engine thread only.

#include "Server/Combat/BoxGrid.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <vector>

class NPC;

class NPCBodies
{
public:
  struct Body
  {
    Fpt3 mPosition;
    float mReach; // the largest bounds radius the NPC's model may show, scaled
    NPC* mNPC;
  };

  // The live NPCs of the NPC manager now.
  void Take();
  const std::vector<Body>& Bodies() const { return mBodies; }
  // The bodies whose reach meets the box (corners per axis lowest and highest, faces included),
  // in the order of Bodies(). The list is reused by the next call.
  const std::vector<uint32_t>& Near(Fpt3 boxMin, Fpt3 boxMax) const;

private:
  std::vector<Body> mBodies;
  BoxGrid mGrid;
  std::vector<BoxGrid::Box> mBoxes;
  mutable std::vector<uint32_t> mNear;
};
