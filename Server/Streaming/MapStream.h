#pragma once
// One in-game user's map streaming: the mirror of the world voxel tree around the user, the
// queue of chunks due to be sent, the hash-only records waiting for the client's cache answer,
// and the view range that grows while the client keeps up.
//
// Every step the stream sweeps one octant of the box around the player (every 0.02 s, or at once
// when the queue is empty and the range should change), queues the chunks that changed since
// they were last sent, nearest first, and sends them as compressed VoxelChunksPackets (id 5) within
// the user's byte budget: a chunk the client never got goes as its hash first, and in full only
// when the client's cache answer reports it missing; later changes always go in full.
//
// VoxelChunksPacket (id 5): byte 5, then one zlib stream of: int32 full count F, uint32 byte length,
// F full records {int32 neighbour mask, uint64 chunk hash, chunk record}, int32 hash count H,
// uint32 byte length, H hash records {int32 neighbour mask, uint64 chunk hash}.
//
// Engine thread only, under the engine lock. The world root must outlive the stream.

#include "Server/Streaming/UserOctTreeBranch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <functional>
#include <vector>

class ServerVoxelOctTreeBranch;
class StreamFrameBudget;
struct ChunkCacheHitsPacket;

class MapStream
{
public:
  static constexpr float kSweepInterval = 0.02f;
  // The view range grows after a whole sweep that left fewer queued chunks than this.
  static constexpr size_t kGrowthQueueLimit = 300;
  static constexpr float kFastGrowthBelow = 250.0f;
  static constexpr float kFastGrowth = 32.0f;
  static constexpr float kSlowGrowth = 16.0f;
  // The widest view range a client may ask for (world units): what the client's settings offer.
  static constexpr float kViewRangeLimit = 1200.0f;
  // A chunk message closes once its estimate passes this many bytes or its full chunks plus a
  // fifth of its hash records pass kMessageChunks.
  static constexpr int32_t kMessageBytes = 30000;
  static constexpr int32_t kMessageChunks = 30;
  static constexpr int32_t kHashesPerChunk = 5;
  // Compression and sending stop for the step after this much work.
  static constexpr double kSendSeconds = 0.002;
  // More messages than this waiting in the transport stop chunk sending for the step.
  static constexpr int32_t kBacklogLimit = 5;
  static constexpr int kChunkLevel = 1;

  struct QueueEntry
  {
    UserOctTreeBranch* mBranch = nullptr;
    // Squared distance from the player to the chunk's centre, world units.
    int32_t mDistance = 0;
  };

  // What a step asks of its user.
  enum StepResult : int
  {
    eObjectUpdateDue = 1, // a new round of eight sweeps starts: refresh object visibility first
    eViewRangeDue = 2,    // a round ended: send the view range (17/2)
  };

  // Sends one chunk message: reliable ordered, low priority, ordering channel 1.
  using Sender = std::function<void(PacketData& message)>;

  // What a step reads of its user.
  struct StepInput
  {
    // The player's position, world units.
    Fpt3 mPosition;
    // The view range the client asked for (7/0); held within 0 and kViewRangeLimit here.
    float mMaxViewRange = 100.0f;
    // Streaming allowed by the client (7/3).
    bool mMapFlow = true;
    // Messages waiting in the transport for this connection.
    int32_t mQueuedMessages = 0;
  };

  // worldRoot: the world tree's root (null: nothing is ever streamed). compressionLevel: the
  // zlib level of the chunk messages.
  MapStream(ServerVoxelOctTreeBranch* worldRoot, int compressionLevel, Sender send);
  MapStream(const MapStream&) = delete;
  MapStream& operator=(const MapStream&) = delete;

  // One step: sweeps when due, then sends queued chunks while the budget is positive.
  // viewRange: the range streamed now (world units), grown by whole sweeps up to the client's
  // range; a teleport lowers it and the sweeps grow it again. byteBudget: the user's budget,
  // lowered by every message sent (it may go negative). frame: the work all users' streams share
  // in this server step (null: only this stream's own limit holds); when it is spent, no further
  // message is built and the queue waits for the next step as it stands, and a sweep due beyond
  // the step's share of sweeps waits for a later step. Returns StepResult flags.
  int Calc(float dt, const StepInput& input, float& viewRange, int32_t& byteBudget,
           StreamFrameBudget* frame = nullptr);
  // The client's cache answer for the oldest pending hash records: those it lacks are queued
  // again (to go in full), and the answered ones leave the pending list. An answer covering more
  // records than are pending, or whose bitmap is shorter than its count, changes nothing: -1
  // and a log line. 0 otherwise.
  int ReceiveCacheAnswer(const ChunkCacheHitsPacket& answer);
  // A view range the client asks for, held within 0 and kViewRangeLimit (0 when not finite).
  static float LimitViewRange(float range);
  // Work after which a step stops sending (kSendSeconds unless changed; tests that count
  // messages lift it so that a loaded machine does not change the count).
  void SetSendTimeLimit(double seconds) { mSendSeconds = seconds; }

  size_t GetQueueLength() const { return mChunkQueue.size(); }
  size_t GetPendingHashCount() const { return mPendingHashChunks.size(); }
  const std::vector<QueueEntry>& GetQueue() const { return mChunkQueue; }
  int32_t GetOctant() const { return mOctant; }

private:
  // Sweeps the next octant of the box around the position; returns StepResult flags.
  int Sweep(const StepInput& input, float maxViewRange, float& viewRange);
  // Builds and sends chunk messages from the front of the queue while the budget lasts.
  void SendQueued(int32_t& byteBudget, StreamFrameBudget* frame);
  // Takes queue entries from `next` into the message buffer (left empty when none had a chunk); returns
  // the index after the last taken.
  size_t BuildVoxelChunksPacket(size_t next);

  UserOctTreeBranch mChunkRoot;
  std::vector<QueueEntry> mChunkQueue;
  std::vector<UserOctTreeBranch*> mPendingHashChunks;
  std::vector<UserOctTreeBranch*> mCollected;
  int32_t mOctant = 0;
  float mStreamTimer = 0.0f;
  double mSendSeconds = kSendSeconds;
  int mCompressionLevel;
  Sender mSend;
};
