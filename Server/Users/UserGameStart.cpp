// Game start of User: from an accepted login to the world description.
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Players/Player.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/Object.h"
#include "Server/Power/WiringManager.h"
#include "Server/Users/SpawnSearch.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/Random.h"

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
  // A pointer into the live map, not a copy: the view must be encoded while the map exists, as
  // SendGameStartPacket does at once.
  view.mColumnHeights = &gWorldMap->mColumnHeights;
  return view;
}

std::vector<UserMessages::HotkeySlot> HotkeysOf(const Player& player)
{
  std::vector<UserMessages::HotkeySlot> slots;
  for (const HotkeySlot& slot : player.mHotkeys)
    slots.push_back({slot.mSet, slot.mWeapon});
  return slots;
}

// Without a cube tree an empty one is written, so the client gets a stream of the same form either
// way.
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
    // The clock goes out about once per kClockInterval, and only in state eLoaded.
    mClockTimer += dt;
    if (mClockTimer > kClockInterval)
    {
      // Subtracting instead of setting 0 keeps the overshoot, so the sends do not drift. A dt
      // longer than several intervals sends once per call and catches up in later calls.
      mClockTimer -= kClockInterval;
      SendGameClock();
    }
  }
  if (mState != eConnected)
    return;
  // The budget is refilled before the file transfers draw on it.
  RefillBudget(dt);
  mFileTransfers->Update(mByteBudget);
  // Both halves are needed: before the file list arrives nothing is outgoing either, and the game
  // would start without its files.
  if (mFileListReceived && !mFileTransfers->HasOutgoing())
  {
    EnterGame();
    // Leaving eConnected makes the test above return from the next call on, so the game start is
    // sent once.
    mState = eGameStartSent;
  }
}

void User::EnterGame()
{
  // A reference, so the new entry lands in the manager's own list. Accounts are matched by id
  // alone: one that comes back under another name is not added twice.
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
  // GameStart opens and GameStartDone closes the sequence; the map, the cubes and the rules have
  // to go out between them.
  Send(UserMessages::GameStart());
  Send(UserMessages::WorldMap(MapView()));
  Send(UserMessages::CubeTree(CubeTreeStream()));
  // The rules write their whole message themselves, so it is sent as it is, without a UserMessages
  // wrapper.
  PacketData rules;
  GameRules::Instance().WriteMessage(rules);
  Send(std::move(rules));
  Send(UserMessages::GameStartDone());
}

void User::GameStarted(bool newPlayer)
{
  mState = eInGame;
  LOG_DETAIL("User has started game: " + mName);
  Player* player = mManager.FindPlayerById(mAccountId);
  if (player == nullptr)
  {
    LOG_DETAIL("No player at gamestarted: " + mName);
    return;
  }
  // Comes before SendGameState, which uses mPlayer without a test.
  AttachPlayer(*player);
  Send(UserMessages::InGame(player->mAvatar));
  SendGameState(newPlayer);
  mManager.SendToOthers(this, UserMessages::UserJoined(mAccountId, mName, true, player->mAvatar), 3);
  // In game before the first-spawn scripts run: what they make (a creature beside the new player)
  // reaches the new player as it reaches everyone in game.
  mManager.GameStarted(this);
  if (newPlayer)
    RunFirstSpawnScripts();
  // Follows UserJoined, so the others know the user before they hear of its weapon.
  player->BroadcastEquippedWeapon();
  if (player->mParty != nullptr)
    SendPartyJoined();
  // Set last, so protection begins with its full length after all the start work above.
  player->mSpawnProtection = Player::kSpawnProtection;
}

void User::SendGameState(bool newPlayer)
{
  Player& player = *mPlayer;
  if (gWiring != nullptr)
    gWiring->SendWires(*this);
  // A returning player starts where it was kept: that place is the one the server last accepted.
  if (newPlayer)
    FindSpawnPosition();
  else
    PlacePlayer();
  SendPlayerHotkeys();
  SendExperience(player.mExperience, player.mLevel);
  SendTimeOfDay(gWorldMap != nullptr ? gWorldMap->mTimeOfDay : 0.0f);
  for (const std::unique_ptr<User>& other : mManager.GetInGameUsers())
  {
    // Skips the user itself and those who are not fully in game or have no player yet.
    if (other.get() == this || !other->mLoggedIn || other->mState != eInGame || other->mPlayer == nullptr)
      continue;
    const Player& theirs = *other->mPlayer;
    // False marks a user who was already here; GameStarted sends true to the others for the one
    // who just joined.
    Send(UserMessages::UserJoined(other->mAccountId, other->mName, false, theirs.mAvatar));
    other->mPlayer->SendEquippedWeaponTo(*this);
    if (theirs.mParty != nullptr)
      Send(InteractMessages::UserParty(other->mAccountId, theirs.mParty->mId));
    if (theirs.mFlashlight)
      Send(UserMessages::UserFlashlight(other->mAccountId, true));
    // Sent whether on or off, unlike party and flashlight, which are mentioned only when there is
    // something to tell.
    Send(UserMessages::UserBeacon(other->mAccountId, theirs.mBeacon));
  }
  player.mBeacon = false;
  player.SendInventory();
  SendVitals(player.GetVitals());
  if (gServerNPCs != nullptr)
    gServerNPCs->SendCreatePackets(*this);
  player.SendWorldObjects();
  for (const std::unique_ptr<Party>& party : mManager.GetParties())
    SendPartyInfo(*party, false);
  // A player can come back to a body that is dead. Only then is the life state sent, with the
  // respawn time still to wait.
  if (!player.mAlive)
    SendLifeState(false);
}

void User::SendPlayerHotkeys()
{
  if (mPlayer != nullptr)
    SendHotkeys(HotkeysOf(*mPlayer));
}

// Places the player at a found spot, facing a random way. It uses mPlayer without a test, so
// callers must have one, as Respawn and SendGameState do. Without a voxel tree there is no search
// and the spot keeps its default value.
void User::FindSpawnPosition()
{
  Fpt3 spot;
  if (gVoxelTree != nullptr)
  {
    Fpt3 low = gWorldMap != nullptr ? gWorldMap->mBoundsMin : Fpt3();
    Fpt3 high = gWorldMap != nullptr ? gWorldMap->mBoundsMax : Fpt3();
    SpawnSearch search(*gVoxelTree, gCubeTree, low, high);
    search.SetNPCs(gServerNPCs);
    spot = search.Find();
  }
  Player& player = *mPlayer;
  // The reset drops the old rotation before the new position goes in.
  player.mModelView = Matrix();
  player.mModelView.mPos = spot;
  player.mSpeed = Fpt3();
  // A full circle in radians: a draw of half kMax turns the player by about 3.14.
  player.mYaw = float(Random::Next()) / float(Random::kMax) * 6.2831855f;
  player.mPitch = 0.0f;
  // Needs yaw and pitch already set, and comes before PlacePlayer so that the finished pose is
  // what gets placed.
  player.UpdateModelView();
  PlacePlayer();
}
