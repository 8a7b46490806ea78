#pragma once
// What the server's in-game messages leave for the game's interface: the state the windows, the
// radar and the quest notifier read, and one named hook for each thing the interface, the
// weapons and the effects do when a message arrives. The connection keeps the state and calls a
// hook only when the part that handles it installed it; until then the state is kept and nothing
// else happens. Main thread only.

#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class Entity;
class SoundFile;

// A spoken quest offer, played after the ones before it.
struct QuestOffer
{
  SoundFile* mSound = nullptr;
  int32_t mAudioId = 0;
  std::string mSubtitle;
};

// The state the windows read.
struct GameWindowState
{
  // Offers queued at most; a flood of them from the server drops the oldest.
  static constexpr size_t kMaxQuestOffers = 64;

  std::optional<Fpt3> mSpawnPoint; // the radar's spawn-point mark
  PlayerMessages::CraftingProgressPacket mCrafting;
  bool mRespawnShown = false;
  float mRespawnTimer = 0.0f;
  float mRespawnDelay = 0.0f;
  bool mInteractOpen = false;
  bool mNPCFirstOption = false;  // bit 0 of the NPC state was clear
  bool mNPCSecondOption = false; // bit 1 of the NPC state was clear
  InventoryObject mGeneratorFuel;
  int32_t mGeneratorState = 0;
  float mGeneratorPower = 0.0f; // W drawn
  int32_t mContainerId = -1;
  ObjectArray mContainer;
  std::string mTradePartner;
  float mBatteryCharge = 0.0f; // J stored
  float mBatteryPower = 0.0f;  // W delivered, negative while charging
  std::vector<GameMessages::QuestListEntry> mQuestNames;
  std::deque<QuestOffer> mQuestOffers;
  // The last server status the status window asked for.
  UserMessages::ServerStatus mServerStatus;
};

// Installed by the parts that act on the messages; each is called only when set.
struct GameHooks
{
  // The player came back to life: music on to the next track, the glass and the respawn window
  // closed.
  Callback<void()> mRespawned;
  // The player died: grapple, edit modes and glass off, the respawn window shown.
  Callback<void()> mDied;
  Callback<void(uint32_t invID)> mSwapWeapon;
  // The server orders a carried object put down (its type and scale as sent).
  Callback<void(int32_t objectType, float scale)> mStartPlacement;
  // Another player attacked: its avatar's fire pose.
  Callback<void(Entity& attacker)> mFirePose;
  // Another player's shot of a projectile weapon: the projectiles.
  Callback<void(Entity& shooter, const CombatMessages::Shot& shot)> mProjectileFired;
  // A pulse on the radar where another player's shot went off.
  Callback<void(Fpt3 position, float strength)> mRadarPulse;
  // A bullet or blade impact at a point.
  Callback<void(Fpt3 point, bool flesh, int32_t material)> mImpact;
  // Interaction windows: each reads the rest of its message where it has one.
  Callback<void(PacketData& message)> mNPCMenu;
  Callback<void(Entity* player)> mPlayerMenu;
  Callback<void(uint8_t kind, int32_t userId)> mRequest;
  Callback<void(int32_t objectIndex)> mObjectMenu;
  Callback<void(PacketData& message)> mSmelterState;
  Callback<void()> mContainerChanged;
  Callback<void()> mTradeOpened;
  Callback<void(PacketData& message)> mTradeState;
  Callback<void(PacketData& message)> mVendor;
  Callback<void()> mQuestsChanged;
  // The player entered the game: the in-game windows are made and registered.
  Callback<void()> mCreateGameMenus;
  // The server's player statistics for the statistics window.
  Callback<void(const UserMessages::PlayerStatsPacket& message)> mPlayerStats;
};
