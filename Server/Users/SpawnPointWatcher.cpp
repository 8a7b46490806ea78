/*
 * Polls the player's spawn object at a fixed interval and resends the spawn point when it differs
 * from what was last sent. The stored id and position change only in Refresh, together with the
 * send, so they describe the client's view; id 0 stands for no object.
 */
#include "Server/Users/SpawnPointWatcher.h"

#include "Server/Objects/Object.h"
#include "Server/Players/Player.h"

void SpawnPointWatcher::Calc(float dt, Player& player)
{
  mTimer += dt;
  if (mTimer < kInterval)
    return;
  // Time beyond the interval is dropped: with steps of 0.3 s the check runs at every second step.
  mTimer = 0.0f;
  const Object* spawn = player.GetSpawnObject();
  if (spawn == nullptr)
  {
    // Refresh sets the id to 0, so the loss of the object is sent once and not at every check.
    if (mObjectId != 0)
      Refresh(player);
    return;
  }
  // Measured from the position last sent, so slow movement adds up: 3 units (9) sends nothing, 3
  // more the same way (36) does. Exactly 5 units is not enough.
  if (spawn->mID != mObjectId || (spawn->Position() - mPosition).Scaler() > kMoveSquared)
    Refresh(player);
}

void SpawnPointWatcher::Refresh(Player& player)
{
  const Object* spawn = player.GetSpawnObject();
  mObjectId = spawn != nullptr ? spawn->mID : 0;
  mPosition = spawn != nullptr ? spawn->Position() : Fpt3();
  player.SendSpawnPoint();
}
