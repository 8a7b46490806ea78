/*
 * Refills the list of in-game players with position and avatar reach, taken at scale 1; without a
 * user manager it is left empty.
 */
#include "Server/Combat/PlayerBodies.h"

#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"

void PlayerBodies::Take()
{
  mBodies.clear();
  if (gUsers == nullptr)
    return;
  for (const std::unique_ptr<User>& user : gUsers->GetInGameUsers())
    if (const Player* player = user->GetPlayer(); player != nullptr && user->HasAvatarModel())
      mBodies.push_back({player->GetPosition(), user->mAvatar.LargestBoundsRadius(1.0f), user.get()});
}
