#pragma once
// The terrain the game server streams, on its way into the voxel tree. Each chunk message
// (VoxelChunksPacket) is queued as it arrives and applied a little each frame within a time
// budget: full chunk records go into the tree (and the chunk cache), hash-only records wait in
// the pending list, in the server's order, until the cache has been asked about them; the answer
// (ChunkCacheHitsPacket, 17/1) tells the server which of the oldest pending records the client
// found, and the server re-sends the others in full. The map flow (7/3) asks the server to pause
// while the client lags behind.
//
// Inflated content of one message: int32 full count F, uint32 byte length, F records {int32
// required-neighbour mask, uint64 digest, chunk record}, int32 hash count H, uint32 byte length,
// H records {int32 required-neighbour mask, uint64 digest}.
//
// A message is checked whole before any of it is applied: one that does not inflate, whose
// counts pass its bytes, or whose chunks are damaged or lie outside the world is refused with a
// log line and the game server is left (applied in part, the pending list would no longer match
// the server's). A full record that does not hash to its digest is applied but not cached.
//
// Main thread only. The tree changes under the voxel lock held exclusively.

#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <vector>

class ChunkCache;
class Timer;
class VoxelChunkData;
class VoxelOctree;

class ChunkReceiver
{
public:
  // Seconds of applying and resolving per frame.
  static constexpr float kFrameBudget = 0.01f;
  // The stream pauses at this many queued messages, or this many regions waiting to be meshed.
  static constexpr size_t kPauseQueueLength = 10;
  static constexpr size_t kPauseMeshingLength = 300;
  // The largest inflated message taken: far above what a server sends (about 30 chunks).
  static constexpr size_t kMaxInflatedBytes = size_t(8) << 20;
  // The most the queue holds. A server that heeds the pause stays near kPauseQueueLength; one
  // that goes on past these is left, as after a refused message.
  static constexpr size_t kMaxQueuedMessages = 256;
  static constexpr size_t kMaxQueuedBytes = size_t(64) << 20;

  struct PendingChunk
  {
    uint64_t mHash = 0;
    uint32_t mNeighbourMask = 0;
  };

  // The tree, the cache and the lock must outlive the receiver.
  ChunkReceiver(VoxelOctree& tree, ChunkCache& cache, std::shared_mutex& voxelLock);
  ~ChunkReceiver();
  ChunkReceiver(const ChunkReceiver&) = delete;
  ChunkReceiver& operator=(const ChunkReceiver&) = delete;

  // Queues one chunk message, positioned after its id byte. Past kMaxQueuedMessages or
  // kMaxQueuedBytes the message and the queue are dropped with a log line and the game server is
  // left.
  void QueueCubeData(PacketData& message);
  // The frame's step: applies queued messages and resolves pending records within the budget,
  // then reports the map flow when it changed. `meshingQueueLength`: the regions waiting to be
  // meshed.
  void ProcessCubeData(size_t meshingQueueLength);
  // Inflates, checks and applies one queued message. 0, or -1 when it was refused (logged; the
  // game server is left).
  int ApplyCubeData(const PacketData& entry);
  // Looks the pending records up in the cache, oldest first, until the budget of the frame's
  // timer is spent, and answers the server for those it looked at.
  void ResolveCachedChunks(Timer& timer);
  // Forgets every queued message and pending record, for a new game-server connection.
  void Reset();

  size_t QueueLength() const { return mCubeQueue.size(); }
  const ChunkCache& Cache() const { return mCache; }
  const std::vector<PendingChunk>& Pending() const { return mPendingChunks; }

  // Seconds of applying and resolving per frame.
  float mFrameBudget = kFrameBudget;
  // Sends a whole message to the game server.
  Callback<void(PacketData message)> mSend;
  // Leaves the game server after a message that could not be applied.
  Callback<void()> mLeaveServer;

private:
  struct FullChunk
  {
    VoxelChunkData* mRecord = nullptr;
    uint64_t mHash = 0;
  };

  // Reads the inflated message into full records and pending records; false (logged) when it
  // is damaged. The caller owns the records either way.
  bool ReadMessage(PacketData& body, std::vector<FullChunk>& full, std::vector<PendingChunk>& hashes);
  // Puts a record into the tree (which may take it) and marks its regions for meshing.
  void Insert(VoxelChunkData* record);
  void Refuse(const std::string& reason);
  // True for the origin of a chunk of the world's 16-cell grid.
  bool IsChunkOrigin(Ipt3 origin) const;
  void SendMapFlow(size_t meshingQueueLength);

  VoxelOctree& mTree;
  ChunkCache& mCache;
  std::shared_mutex& mVoxelLock;
  std::deque<PacketData> mCubeQueue;
  size_t mQueuedBytes = 0;
  std::vector<PendingChunk> mPendingChunks;
  bool mMapFlowReady = true;
  // Reused between messages.
  std::vector<FullChunk> mFull;
  std::vector<PendingChunk> mHashes;
};

// The receiver of the game server's terrain; null before start-up creates it and after shutdown.
extern ChunkReceiver* gChunkReceiver;
