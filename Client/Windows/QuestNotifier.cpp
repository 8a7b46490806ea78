/*
 * Moves offers into its own queue and plays them one at a time through a cycle run by Update: ask
 * for ducking, wait until the sound manager is ready, start the clip. A started clip stays at the
 * front until its channel stops; then it is reported and removed, and the next may start in the
 * same update.
 */
#include "Client/Windows/QuestNotifier.h"

#include "Client/Console/Console.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"

QuestNotifier::QuestNotifier(SoundManager& sound)
    : mSound(sound)
{
}

void QuestNotifier::TakeOffers(std::deque<QuestOffer>& offers)
{
  for (QuestOffer& offer : offers)
  {
    if (mQueue.size() >= GameWindowState::kMaxQuestOffers)
    {
      // A playing clip sits at the front, so the one behind it goes; this needs a limit of at
      // least two.
      const auto oldest = mQueue.begin() + (mPlaying ? 1 : 0);
      LOG_WARNING("Quest sound " + std::to_string(oldest->mAudioId) + " dropped: too many waiting");
      ReportDone(oldest->mAudioId);
      mQueue.erase(oldest);
    }
    mQueue.push_back(std::move(offer));
  }
  offers.clear();
}

void QuestNotifier::Update(std::deque<QuestOffer>& offers)
{
  TakeOffers(offers);
  if (mPlaying && mChannel.IsPlaying())
    return;
  if (mPlaying)
    FinishCurrent();
  if (mQueue.empty())
  {
    mSound.mVoicePending = false;
    return;
  }
  // Set again straight after a clip ends, so the other groups stay lowered between queued clips.
  mSound.mVoicePending = true;
  if (mSound.mVoiceReady)
    StartCurrent();
}

void QuestNotifier::FinishCurrent()
{
  mPlaying = false;
  ReportDone(mQueue.front().mAudioId);
  mQueue.pop_front();
}

void QuestNotifier::ReportDone(int32_t audioId)
{
  if (mSend.IsSet() == 0)
    mSend(Encode(eClientCallback, eQuestSoundDone, IntPacket{audioId}));
}

void QuestNotifier::StartCurrent()
{
  const QuestOffer& clip = mQueue.front();
  if (mChannel.PlayVoice(clip.mSound) < 0 || !mChannel.mValidChannel)
  {
    LOG_WARNING("Quest sound " + std::to_string(clip.mAudioId) + " could not be played");
    ReportDone(clip.mAudioId);
    mQueue.pop_front();
    return;
  }
  if (!clip.mSubtitle.empty() && gConsole != nullptr)
    gConsole->AddItem("Quest: " + clip.mSubtitle);
  mPlaying = true;
}
