#pragma once
// The live NPCs of one moment as a compact list of where they stand and how far their bounds may
// reach, so that the many ray casts of one projectile step skip the NPCs far from their paths
// without visiting each NPC. The NPC manager frees NPCs only in its own step, so a list taken at
// the start of the projectile step stays valid through it; NPCs made after it was taken are not
// in it. Engine thread only.

#include "Shared/Foundation/Fpt3.h"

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

private:
  std::vector<Body> mBodies;
};
