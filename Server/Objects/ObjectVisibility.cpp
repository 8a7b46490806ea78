/*
 * Turns the changes around one user's player into messages. Update collects the due mirror
 * branches inside a box, Visit writes their objects into a create buffer and an update buffer, and
 * SendRecords compresses each buffer into one message. Removals are sent during the visits, so
 * they go out ahead of the creates and updates of the same update. A visit ends by stamping the
 * branch with the game clock, against which later changes are compared.
 */
#include "Server/Objects/ObjectVisibility.h"

#include "Server/Engine/GameClock.h"
#include "Server/Objects/Object.h"
#include "Server/Objects/ObjectLooseOcttreeBranch.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Objects/UserObjectLooseOcttreeBranch.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ObjectMessages.h"

#include <algorithm>

namespace
{
Ipt3 Corner(Fpt3 position, float offset)
{
  return Ipt3(TruncateCoordinate(position.mX + offset), TruncateCoordinate(position.mY + offset),
              TruncateCoordinate(position.mZ + offset));
}

void Restart(PacketData& buffer)
{
  buffer.mData.clear();
  buffer.mPosition = 0;
}

// The last 11/0 or 11/1 compressed and the records it holds. Users near one another that look in
// the same step are told the same records in the same order: the bytes are compressed once and
// copied for the others. Engine thread only; never freed, so that no exit order matters.
struct CompressedRecords
{
  int mLevel = 0;
  uint32_t mCount = 0;
  PoolByteVector mRecords;
  PacketData mMessage;
};

PacketData CompressRecords(ObjectMessages::Sub sub, uint32_t count, const PacketData& records, int level)
{
  static CompressedRecords* const lastOfSub = new CompressedRecords[2];
  // Creates and updates have a slot each. Update sends one right after the other, so with a single
  // slot they would keep replacing each other and other users would find no match.
  CompressedRecords& last = lastOfSub[sub == ObjectMessages::eObjectsAdded ? 0 : 1];
  // The whole record bytes are compared, so a match is exact. An empty message counts as no
  // result, which makes a failed compression run again the next time.
  if (last.mLevel != level || last.mCount != count || last.mRecords != records.mData || last.mMessage.Size() == 0)
  {
    last.mLevel = level;
    last.mCount = count;
    last.mRecords = records.mData;
    last.mMessage = ObjectMessages::ObjectsMessage(sub, count, records, level);
  }
  return last.mMessage;
}
} // namespace

ObjectVisibility::ObjectVisibility(ObjectManager& manager, int compressionLevel, Sender send)
    : mManager(manager)
    , mCompressionLevel(compressionLevel >= -1 && compressionLevel <= 9 ? compressionLevel : -1)
    , mSend(std::move(send))
    , mRoot(std::make_unique<UserObjectLooseOcttreeBranch>())
{
  // The address of this object becomes the owner key by which world branches sort and find
  // mirrors, so the object must stay where it is.
  mRoot->AttachRoot(this, manager.Root());
}

// The mirror goes first, while the manager it reads is still there.
ObjectVisibility::~ObjectVisibility()
{
  mRoot.reset();
}

float ObjectVisibility::Radius(float objectRange, float viewRange)
{
  // The lower limit is applied last and wins: object range 200 and view range 150 give 86, but
  // view range 80 gives 16, which is raised to 50.
  return std::max(kSmallestRadius, std::min(objectRange, viewRange - kViewMargin));
}

void ObjectVisibility::Update(Fpt3 position, float objectRange, float viewRange, int32_t& byteBudget)
{
  float radius = Radius(objectRange, viewRange);
  Ipt3 high = Corner(position, radius);
  Ipt3 low = Corner(position, -radius);
  mCollected.clear();
  // CollectChanges only looks at branches below the one it is called on, so the root is tested
  // here.
  if (mRoot->IsDue())
  {
    mRoot->mCollected = true;
    mCollected.push_back(mRoot.get());
  }
  mRoot->CollectChanges(mCollected, low, high);
  Restart(mCreates);
  Restart(mUpdates);
  mCreateCount = mUpdateCount = 0;
  for (UserObjectLooseOcttreeBranch* branch : mCollected)
    Visit(*branch);
  mCollected.clear();
  SendRecords(ObjectMessages::eObjectsAdded, mCreateCount, mCreates, byteBudget);
  SendRecords(ObjectMessages::eObjectsUpdated, mUpdateCount, mUpdates, byteBudget);
}

void ObjectVisibility::Visit(UserObjectLooseOcttreeBranch& branch)
{
  const ObjectLooseOcttreeBranch& world = *branch.mWorldBranch;
  for (size_t slot = 0; slot < world.mObjects.size(); ++slot)
  {
    // In a branch visited at 500, an object stamped 480 is skipped and one stamped 520 gets a
    // record.
    if (world.mObjectStamps[slot] <= branch.mLastVisit)
      continue;
    Object* object = world.mObjects[slot];
    // In a branch that was never visited every object is new to the user; otherwise only those
    // listed in mAdded are.
    if (branch.mLastVisit == -1 || UserObjectLooseOcttreeBranch::Contains(branch.mAdded, object->mID))
    {
      object->WriteCreatePacket(mCreates);
      ++mCreateCount;
      continue;
    }
    object->WriteUpdatePacket(mUpdates);
    ++mUpdateCount;
  }
  branch.mAdded.clear();
  // Arrivals get no record from this list. It serves only to cancel departures between visits.
  branch.mArrived.clear();
  for (int32_t id : branch.mDeparted)
  {
    Object* object = id != 0 ? mManager.FindObject(id) : nullptr;
    if (object == nullptr)
      continue;
    // The departure is told now, so the matching arrival in the new branch is settled too. If it
    // stayed there, a later move out of that branch would be cancelled against it and never noted.
    if (object->mBranch != nullptr)
      if (UserObjectLooseOcttreeBranch* now = UserObjectLooseOcttreeBranch::Find(*object->mBranch, this))
        UserObjectLooseOcttreeBranch::Take(now->mArrived, id);
    object->WriteUpdatePacket(mUpdates);
    ++mUpdateCount;
  }
  branch.mDeparted.clear();
  if (!branch.mRemoved.empty())
  {
    PacketData removed = ObjectMessages::ObjectsRemoved(branch.mRemoved);
    mSend(removed);
    branch.mRemoved.clear();
  }
  // This comes last because the tests above compare with the previous visit.
  branch.MarkVisited(gGameClock);
}

void ObjectVisibility::SendRecords(uint8_t sub, uint32_t count, PacketData& records, int32_t& byteBudget)
{
  if (count == 0)
    return;
  PacketData message = CompressRecords(static_cast<ObjectMessages::Sub>(sub), count, records, mCompressionLevel);
  if (message.Size() == 0)
  {
    LOG_ERROR("Could not compress " + std::to_string(count) + " object records");
    return;
  }
  // The compressed size is charged even when the message came from the shared copy.
  byteBudget -= static_cast<int32_t>(message.Size());
  mSend(message);
}

void ObjectVisibility::SendObjectInfo(int32_t id, int32_t& byteBudget)
{
  Object* object = mManager.FindObject(id);
  if (object == nullptr)
    return;
  PacketData record;
  object->WriteUpdatePacket(record);
  SendRecords(ObjectMessages::eObjectsUpdated, 1, record, byteBudget);
}
