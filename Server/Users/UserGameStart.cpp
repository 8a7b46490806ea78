// Game start of User: from an accepted login to the world description.
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>

namespace
{
// The world map as far as the server has one: a server that has not made its map yet sends an
// empty grid with zero bounds.
UserMessages::WorldMapView MapView()
{
  UserMessages::WorldMapView view;
  if (gWorldMap == nullptr)
    return view;
  view.mGridWidth = gWorldMap->mColumnGridWidth;
  view.mGridHeight = gWorldMap->mColumnGridHeight;
  view.mBoundsMax = gWorldMap->mBoundsMax;
  view.mBoundsMin = gWorldMap->mBoundsMin;
  view.mOuterMax = gWorldMap->mOuterMax;
  view.mOuterMin = gWorldMap->mOuterMin;
  view.mColumnHeights = &gWorldMap->mColumnHeights;
  return view;
}

PacketData CubeTreeStream()
{
  PacketData stream;
  if (gCubeTree != nullptr)
    gCubeTree->Write(stream);
  else
    CubeOctTree().Write(stream);
  return stream;
}
} // namespace

void User::CalcLoading(float dt)
{
  if (mState == eLoaded)
  {
    mClockTimer += dt;
    if (mClockTimer > kClockInterval)
    {
      mClockTimer -= kClockInterval;
      SendGameClock();
    }
  }
  if (mState != eConnected)
    return;
  RefillBudget(dt);
  mFileTransfers->Update(mByteBudget);
  if (mFileListReceived && !mFileTransfers->HasOutgoing())
  {
    EnterGame();
    mState = eGameStartSent;
  }
}

void User::EnterGame()
{
  std::vector<UserManager::KnownAccount>& known = mManager.mKnownAccounts;
  bool isKnown = std::any_of(known.begin(), known.end(),
                             [this](const UserManager::KnownAccount& each) { return each.mAccountId == mAccountId; });
  if (!isKnown)
    known.push_back({mName, mAccountId});
  SendGameStartPacket();
}

void User::SendGameStartPacket()
{
  LOG_DETAIL("Sending game start packet to player: " + mName);
  Send(UserMessages::GameStart());
  Send(UserMessages::WorldMap(MapView()));
  Send(UserMessages::CubeTree(CubeTreeStream()));
  PacketData rules;
  GameRules::Instance().WriteMessage(rules);
  Send(std::move(rules));
  Send(UserMessages::GameStartDone());
}
