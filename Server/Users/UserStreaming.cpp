// The user's map streaming: the step that drives its MapStream, the client's cache answer and
// the periodic server status.
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"

#include "Server/Engine/ServerStats.h"
#include "Server/Objects/ObjectVisibility.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Players/Player.h"
#include "Server/Streaming/MapStream.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
// Drives the user's map streaming step by step and sends status and statistics at intervals.
// StreamMap feeds the player's position and the connection's limits into MapStream, then acts on
// the flags it returns: objects are updated, the view range is sent. The client's cache answer
// goes back into the same stream. Map, object updates and object information are all handed the
// same mByteBudget.
constexpr float kStatusInterval = 0.25f;
constexpr float kStatsInterval = 10.0f;

// Without server statistics only the queue length is filled in; the other fields keep their
// defaults.
UserMessages::ServerStatus CurrentStatus(int32_t chunkQueueLength)
{
  UserMessages::ServerStatus status;
  status.mChunkQueueLength = chunkQueueLength;
  if (gServerStats == nullptr)
    return status;
  const ServerStats& stats = *gServerStats;
  status.mFramesPerSecond = stats.mFramesPerSecond;
  status.mBytesSentPerSecond = stats.mBytesSentPerSecond;
  status.mMessagesSentPerSecond = stats.mMessagesSentPerSecond;
  status.mBytesReceivedPerSecond = stats.mBytesReceivedPerSecond;
  status.mMessagesReceivedPerSecond = stats.mMessagesReceivedPerSecond;
  status.mLongestFrame = stats.mLongestFrame;
  status.mMostQueuedPerSecond = stats.mMostQueuedPerSecond;
  status.mTotalBytesSent = stats.mTotalBytesSent;
  status.mTotalBytesReceived = stats.mTotalBytesReceived;
  return status;
}
} // namespace

void User::StreamMap(float dt)
{
  if (mPlayer == nullptr)
    return;
  // Interaction is worked out before the stream is checked, so it goes on for a player who has no
  // map stream.
  CalcInteraction(dt);
  if (mMapStream == nullptr)
    return;
  MapStream::StepInput input;
  input.mPosition = mPlayer->GetPosition();
  input.mMaxViewRange = mMaxViewRange;
  input.mMapFlow = mMapFlow;
  input.mQueuedMessages = mQueuedMessages;
  int flags = mMapStream->Calc(dt, input, mViewRange, mByteBudget, &mManager.GetStreamBudget());
  // The flags are separate bits, so one step can ask for both the object update and the view
  // range.
  if (flags & MapStream::eObjectUpdateDue)
    UpdateObjectVisibility();
  if (flags & MapStream::eViewRangeDue)
    Send(UserMessages::ViewRange(mViewRange));
  if (mStatusSubscribed)
  {
    mStatsTimer += dt;
    // The timer restarts at zero and drops the surplus. With steps of 0.1 s it reaches 0.3 on the
    // third step, so the status goes out about every 0.3 s.
    if (mStatsTimer > kStatusInterval)
    {
      mStatsTimer = 0.0f;
      Send(UserMessages::ServerStatusMessage(CurrentStatus(static_cast<int32_t>(mMapStream->GetQueueLength()))));
    }
  }
  // The same timer: while the status runs, its resets keep the statistics from repeating.
  if (mStatsSubscribed)
  {
    mStatsTimer += dt;
    if (mStatsTimer > kStatsInterval)
    {
      mStatsTimer = 0.0f;
      mPlayer->SendPlayerStats();
    }
  }
}

void User::ReceiveChunkCacheHits(PacketData& message)
{
  if (mMapStream == nullptr)
    return;
  ChunkCacheHitsPacket answer;
  // The number of pending hashes is the limit for the decoder, so an answer for more chunks than
  // were asked about never reaches the stream.
  if (Decode(message, answer, static_cast<uint32_t>(mMapStream->GetPendingHashCount())) < 0)
  {
    LOG_WARNING("Chunk cache answer from " + Describe() + " refused: it answers more chunks than are pending (" +
                std::to_string(mMapStream->GetPendingHashCount()) + ") or its bitmap is short");
    return;
  }
  mMapStream->ReceiveCacheAnswer(answer);
}

void User::UpdateObjectVisibility()
{
  if (mObjectVisibility != nullptr && mPlayer != nullptr)
    mObjectVisibility->Update(mPlayer->GetPosition(), mObjectRange, mViewRange, mByteBudget);
}

void User::ReceiveObjectInfo(PacketData& message)
{
  IntPacket request;
  // Only a fully decoded request is served, since the requested value is passed straight on.
  if (Decode(message, request) == 0 && mObjectVisibility != nullptr)
    mObjectVisibility->SendObjectInfo(request.mValue, mByteBudget);
}
