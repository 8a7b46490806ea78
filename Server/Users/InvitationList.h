#pragma once
// The party and trade invitations that are waiting for an answer. An answer is acted on only
// when it matches an invitation that was sent, so no client can pull a player into a party or a
// trade it was never asked to join. An invitation goes with its answer, with either side's
// departure, or after kLifetime seconds.
//
// Engine thread only.

#include "Shared/Protocol/InteractMessages.h"

#include <cstdint>
#include <vector>

class InvitationList
{
public:
  static constexpr float kLifetime = 60.0f;

  // Records the invitation; asking again renews it.
  void Add(int32_t inviter, int32_t invitee, InteractMessages::RequestKind kind);
  // Takes the matching invitation away; false when there is none.
  bool Take(int32_t inviter, int32_t invitee, InteractMessages::RequestKind kind);
  // Takes every invitation between the two away, of either kind; false when there was none.
  bool TakeAny(int32_t inviter, int32_t invitee);
  // Forgets every invitation the account sent or received.
  void DropAccount(int32_t account);
  // Ages the invitations by the step and forgets the expired ones.
  void Calc(float dt);
  size_t Count() const { return mInvitations.size(); }

private:
  struct Invitation
  {
    int32_t mInviter = 0;
    int32_t mInvitee = 0;
    InteractMessages::RequestKind mKind = InteractMessages::ePartyRequest;
    float mAge = 0.0f;
  };
  template <class Match>
  bool Remove(Match match);

  std::vector<Invitation> mInvitations;
};
