#pragma once
// Speaks the quest offers the server asks for: the clips the connection queues play one after
// another on the sound layer's voice group. Before each clip the other groups are lowered (the
// sound manager's voice ducking) and the clip waits until they are down; its subtitle goes to the
// console as "Quest: " + text when it starts; once its last sample has played the server hears
// that this audio id is done, and the next clip follows. An empty queue lets the other groups
// come back up. The queue holds at most GameWindowState::kMaxQuestOffers clips: a flood drops the
// oldest waiting one, never the one playing. A clip dropped so, or one that cannot start, is
// logged and counts as done at once, so that a quest waiting on it goes on.
//
// Made at start-up, updated every frame. Main thread.

#include "Client/Connection/GameHooks.h"
#include "Client/Sound/SoundChannel.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <deque>

class SoundManager;

class QuestNotifier
{
public:
  explicit QuestNotifier(SoundManager& sound);
  QuestNotifier(const QuestNotifier&) = delete;
  QuestNotifier& operator=(const QuestNotifier&) = delete;

  // offers: the connection's queue, emptied into the notifier's own first.
  void Update(std::deque<QuestOffer>& offers);

  bool IsPlaying() const { return mPlaying; }
  const std::deque<QuestOffer>& Queue() const { return mQueue; }

  // Sends to the game server; installed with the notifier.
  Callback<void(PacketData message)> mSend;

private:
  void TakeOffers(std::deque<QuestOffer>& offers);
  void FinishCurrent();
  // Tells the server the clip of that audio id is done.
  void ReportDone(int32_t audioId);
  void StartCurrent();

  SoundManager& mSound;
  std::deque<QuestOffer> mQueue; // the first is the current clip
  SoundChannel mChannel;
  bool mPlaying = false;
};
