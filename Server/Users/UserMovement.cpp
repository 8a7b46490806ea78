// The client's movement and chat messages: the reported move is checked against the terrain,
// the speed the rules allow and the noclip permission, kept for a second and relayed; chat is
// logged and relayed in a safe form, and "!pos" answers the player's position.
#include "Server/Users/User.h"
#include "Shared/Content/DamageData.h"
#include "Shared/World/ObjectRef.h"

#include "Server/Engine/GameClock.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Movement/ChatText.h"
#include "Server/Movement/MovementRules.h"
#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"

#include <cmath>

namespace
{
// Moves of the last second are kept.
constexpr int32_t kHistoryMilliseconds = 1000;
// How long CalcPositionTimeout lets a client go without a position message, in the unit of its dt.
constexpr float kPositionTimeout = 1.0f;

UserMessages::Motion PlayerMotion(const Player& player)
{
  return UserMessages::Motion{player.GetPosition(), player.mSpeed, player.mYaw, player.mPitch};
}

int32_t ClockMs()
{
  return static_cast<int32_t>(static_cast<uint32_t>(gGameClock));
}
} // namespace

// Sends the client the server's view of its player and makes that state the new starting point for
// move checks. Without the new mLastModelView and the fresh allowance, the first move after a
// relocation would be measured from the old place.
void User::SendPlayerPosition(bool resetViewRange)
{
  if (mPlayer == nullptr)
    return;
  mPlayer->mExertion = 0.0f;
  SendPosition(PlayerMotion(*mPlayer), resetViewRange, mPlayer->mMovementFlag, mPlayer->mAlive);
  mPlayer->mLastSpeed = mPlayer->mSpeed;
  mPlayer->mLastModelView = mPlayer->mModelView;
  mMoveAllowance.Reset(MovementRules::SpeedLimit(GameRules::Instance()), gGameClock);
}

void User::PlacePlayer()
{
  if (mPlayer == nullptr)
    return;
  mPlacedAt = mPlayer->GetPosition();
  SendPlayerPosition(true);
}

// When no position message has arrived for longer than the timeout, the player is stopped at its
// last accepted place, and both the others and its own client are told. The timer restarts, so
// this repeats while the client stays silent.
void User::CalcPositionTimeout(float dt)
{
  mPositionTimeout += dt;
  if (mPositionTimeout <= kPositionTimeout)
    return;
  mPositionTimeout = 0.0f;
  if (mPlayer == nullptr)
    return;
  mPlayer->mModelView = mPlayer->mLastModelView;
  mPlayer->mSpeed = Fpt3(0, 0, 0);
  BroadcastPosition(PlayerMotion(*mPlayer), mPlayer->mMovementFlag, mPlayer->mAlive, false);
  SendPlayerPosition(false);
}

// Judges the step from the last accepted place to the one just reported. Speed and distance are
// measured horizontally, so a fast fall does not count against the player.
bool User::IsMoveAllowed()
{
  const GameRules& rules = GameRules::Instance();
  // The client's noclip wish counts only while the rules permit it, which is asked anew at each
  // move.
  if (mNoclip && MovementRules::IsNoclipAllowed(IsAdmin(), rules))
    return true;
  Fpt3 from = mPlayer->mLastModelView.mPos;
  Fpt3 to = mPlayer->GetPosition();
  if (gVoxelTree != nullptr && !MovementRules::IsMoveAllowed(*gVoxelTree, from, to))
    return false;
  float limit = MovementRules::SpeedLimit(rules);
  if (MovementRules::HorizontalLength(mPlayer->mSpeed) > limit + MoveAllowance::kSlack)
  {
    LOG_DETAIL("Movement too fast from: " + mName);
    return false;
  }
  // A modest reported speed could still come with a large jump, so the distance covered is charged
  // too. It comes last so that a move refused above uses up no allowance.
  if (!mMoveAllowance.Spend(MovementRules::HorizontalLength(to - from), limit, gGameClock))
  {
    LOG_DETAIL("Movement too far from: " + mName);
    return false;
  }
  return true;
}

void User::ReceivePacketPosition(PacketData& message)
{
  // Reset before any test, so even a message ignored below shows that the client is alive.
  mPositionTimeout = 0.0f;
  // While a correction is outstanding, reports may still start from the place the server has
  // rejected.
  if (mPendingCorrections != 0 || mPlayer == nullptr)
    return;
  // The catalogue has refused positions and speeds that are not finite before this point.
  PositionPacket packet;
  if (Decode(message, packet) < 0)
    return;
  Player& player = *mPlayer;
  // The report is written into the player before it is judged, because IsMoveAllowed reads it from
  // there; a refusal puts the last accepted place back.
  player.mModelView.mPos = packet.mPosition;
  player.mSpeed = packet.mVelocity;
  player.mYaw = packet.mYaw;
  player.mPitch = packet.mPitch;
  player.mMovementFlag = (packet.mFlags & 1) != 0;
  player.mExertion = packet.mExertion;
  if (packet.mHasImpact)
  {
    const GameRules& rules = GameRules::Instance();
    // Only the speed above the threshold counts: an impact of 12 with a threshold of 10 and a
    // multiplier of 5 costs 10 endurance. It applies even if the move itself is refused.
    float endurance = packet.mImpactSpeed - rules.mCollisionEnduranceSpeed;
    if (endurance > 0.0f)
      player.ChangeEndurance(-(endurance * rules.mCollisionEnduranceMultiplier));
    // A hard landing hurts like a fall: no source, a melee blow.
    float harm = packet.mImpactSpeed - rules.mCollisionHealthSpeed;
    if (harm > 0.0f)
      DamagePlayer(DamageData(0.0f, harm * rules.mCollisionHealthMultiplier, 1.0f, 2.0f), ObjectRef(), true);
  }

  if (IsMoveAllowed())
  {
    player.UpdateModelView();
    player.mLastModelView = player.mModelView;
    player.mLastSpeed = player.mSpeed;
  }
  else
  {
    player.mSpeed = Fpt3(0, 0, 0);
    player.mLastSpeed = Fpt3(0, 0, 0);
    player.mModelView = player.mLastModelView;
    player.UpdateModelView();
    SendPlayerPosition(false);
  }

  int32_t now = ClockMs();
  // Recorded after the verdict, so a refused move enters the history as the place the player was
  // put back to.
  mPositionHistory.push_back(MovementRecord{player.GetPosition(), player.mSpeed, player.mYaw, player.mPitch, now});
  size_t old = 0;
  // Entries are in time order, so the search stops at the first recent one. At clock 5000 an entry
  // from 4000 stays and one from 3999 goes.
  while (old < mPositionHistory.size() && now - mPositionHistory[old].mClock > kHistoryMilliseconds)
    ++old;
  mPositionHistory.erase(mPositionHistory.begin(), mPositionHistory.begin() + static_cast<std::ptrdiff_t>(old));

  if (player.mExertion < 0.0f)
  {
    player.mExertion = 0.0f;
    LOG_DETAIL("Negative movement endurance drain from: " + mName);
  }
  // Sent after a refusal too, so the others see the corrected place.
  BroadcastPosition(PlayerMotion(player), player.mMovementFlag, player.mAlive, true);
}

void User::ReceivePacketConsole(PacketData& message)
{
  ChatPacket chat;
  if (Decode(message, chat) < 0)
    return;
  // Every decoded line takes from the allowance, commands and empty ones included. Lines over the
  // limit are neither logged as chat nor relayed.
  if (!mChatAllowance.Take())
  {
    SendMessage(kChatTooFast);
    RefuseWith(ErrorLog::eWarning, "Refused chat from " + Describe() + ": more than " +
                                       FloatToShortString(kChatBurst) + " lines in a row or " +
                                       FloatToShortString(kChatLinesPerSecond) + " a second");
    return;
  }
  LOG_DETAIL("Chat: " + mName + ": " + ChatText::Clean(chat.mText));
  switch (ChatText::Classify(chat.mText))
  {
  case ChatText::eEmpty:
    return;
  case ChatText::eCommand:
    // Commands are not relayed to others, and one that is not the position command gets no answer.
    if (ChatText::IsPositionCommand(chat.mText) && mPlayer != nullptr)
      SendMessage(ChatText::PositionText(mPlayer->GetPosition()));
    return;
  case ChatText::eSay:
    // Text of which nothing remains after cleaning would show as a bare name, so it is not
    // relayed.
    if (!ChatText::Clean(chat.mText).empty())
      mManager.RelayChat(UserMessages::Console(ChatText::ChatLine(mName, chat.mText), UserMessages::eChatChannel));
    return;
  }
}
