#pragma once
// The players in the game at one moment as a compact list of where they stand and how far their
// avatar's bounds may reach, so that the many ray casts of one projectile step test each player's
// place before they touch the player. Users enter and leave the game only in the user manager's
// step, so a list taken at the start of the projectile step stays valid through it; a player moved
// during the step is tested where the list has it. Engine thread only.

#include "Shared/Foundation/Fpt3.h"

#include <vector>

class User;

class PlayerBodies
{
public:
  struct Body
  {
    Fpt3 mPosition;
    float mReach; // the largest bounds radius the avatar's model may show
    User* mUser;
  };

  // The in-game users of the user manager now that have a player and an avatar model, in the
  // manager's order.
  void Take();
  const std::vector<Body>& Bodies() const { return mBodies; }

private:
  std::vector<Body> mBodies;
};
