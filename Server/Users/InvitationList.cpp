/*
 * Keeps pending invitations in a flat list where inviter, invitee and kind together identify an
 * entry. Every way out, whether answer, departure or age, goes through the one Remove helper with
 * a different test.
 */
#include "Server/Users/InvitationList.h"

#include <algorithm>

template <class Match>
bool InvitationList::Remove(Match match)
{
  auto end = std::remove_if(mInvitations.begin(), mInvitations.end(), match);
  // Must be read before the erase, which invalidates the iterator and moves the end.
  bool removed = end != mInvitations.end();
  mInvitations.erase(end, mInvitations.end());
  return removed;
}

void InvitationList::Add(int32_t inviter, int32_t invitee, InteractMessages::RequestKind kind)
{
  // Dropping the old entry first keeps one entry per inviter, invitee and kind, and restarts its
  // age at 0.
  Take(inviter, invitee, kind);
  mInvitations.push_back({inviter, invitee, kind, 0.0f});
}

bool InvitationList::Take(int32_t inviter, int32_t invitee, InteractMessages::RequestKind kind)
{
  return Remove([&](const Invitation& i) { return i.mInviter == inviter && i.mInvitee == invitee && i.mKind == kind; });
}

// Ignores the kind but not the direction: an invitation sent by the invitee to the inviter stays.
bool InvitationList::TakeAny(int32_t inviter, int32_t invitee)
{
  return Remove([&](const Invitation& i) { return i.mInviter == inviter && i.mInvitee == invitee; });
}

void InvitationList::DropAccount(int32_t account)
{
  Remove([&](const Invitation& i) { return i.mInviter == account || i.mInvitee == account; });
}

void InvitationList::Calc(float dt)
{
  for (Invitation& invitation : mInvitations)
    invitation.mAge += dt;
  // Strictly greater, so an invitation aged exactly kLifetime is still valid.
  Remove([](const Invitation& i) { return i.mAge > kLifetime; });
}
