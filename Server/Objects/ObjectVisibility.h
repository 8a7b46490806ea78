#pragma once
// What one user is told about the world objects near its player: a mirror of the world-object
// octree (UserObjectLooseOcttreeBranch) whose branches the world tree keeps informed, and the
// update that turns their notes into the object messages 11/0 (objects the user has not seen),
// 11/1 (objects that changed or moved) and 11/2 (objects deleted). The user's map stream asks
// for an update once per eight sweeps.
//
// The box is the player's position +- r, r = max(50, min(object range, view range - 64)). Only
// branches whose world branch changed since their last visit are looked at, the root included (a
// world with few objects keeps them all in the root).
//
// Owned by the user; destroying it takes every mirror branch out of the world tree. Engine thread
// only, under the engine lock; the object manager must outlive it.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Object;
class ObjectManager;
class UserObjectLooseOcttreeBranch;

class ObjectVisibility
{
public:
  static constexpr float kSmallestRadius = 50.0f;
  static constexpr float kViewMargin = 64.0f;

  // Sends one object message to the user (reliable ordered, high priority, channel 0).
  using Sender = std::function<void(PacketData& message)>;

  // compressionLevel: zlib's level of 11/0 and 11/1 (outside -1 to 9: zlib's default).
  ObjectVisibility(ObjectManager& manager, int compressionLevel, Sender send);
  ~ObjectVisibility();
  ObjectVisibility(const ObjectVisibility&) = delete;
  ObjectVisibility& operator=(const ObjectVisibility&) = delete;

  static float Radius(float objectRange, float viewRange);
  // One update around the position; the byte budget pays for 11/0 and 11/1 (it may go negative).
  void Update(Fpt3 position, float objectRange, float viewRange, int32_t& byteBudget);
  // The answer to an object information request (17/0): 11/1 with the object's update record,
  // paid from the budget. Nothing for an id that names no object.
  void SendObjectInfo(int32_t id, int32_t& byteBudget);

  ObjectManager& Manager() const { return mManager; }
  UserObjectLooseOcttreeBranch& Root() { return *mRoot; }

private:
  // Appends the records of one collected branch and settles its lists.
  void Visit(UserObjectLooseOcttreeBranch& branch);
  void SendRecords(uint8_t sub, uint32_t count, PacketData& records, int32_t& byteBudget);

  ObjectManager& mManager;
  int mCompressionLevel;
  Sender mSend;
  std::unique_ptr<UserObjectLooseOcttreeBranch> mRoot;
  std::vector<UserObjectLooseOcttreeBranch*> mCollected;
  PacketData mCreates;
  PacketData mUpdates;
  uint32_t mCreateCount = 0;
  uint32_t mUpdateCount = 0;
};
