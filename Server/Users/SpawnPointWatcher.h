#pragma once
// Keeps a client's view of its player's spawn point current: twice a second it looks at the
// spawn-point object and resends the spawn point (1/4) when another object took its place, when
// it moved more than 5 units since it was last sent, or when it is gone. Embedded in the user.
// Engine thread only.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>

class Player;

class SpawnPointWatcher
{
public:
  static constexpr float kInterval = 0.5f;
  // Squared distance the object may move before the spawn point is sent again.
  static constexpr float kMoveSquared = 25.0f;

  void Calc(float dt, Player& player);

  float mTimer = 0.0f;
  Fpt3 mPosition;
  int32_t mObjectId = 0;

private:
  void Refresh(Player& player);
};
