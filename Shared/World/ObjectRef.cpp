/*
 * Keeps each reference and its target's list in step. Set, SetLocalPlayer and assignment all start
 * with Clear, so the old target drops the reference before a new one links it.
 */
#include "Shared/World/ObjectRef.h"

ObjectRef::ObjectRef(const ObjectRef& other) : ScriptRef(other)
{
  CopyFrom(other);
}

ObjectRef& ObjectRef::operator=(const ObjectRef& other)
{
  Clear();
  if (&other != this)
    CopyFrom(other);
  return *this;
}

void ObjectRef::CopyFrom(const ObjectRef& other)
{
  // Set refuses eLocalPlayer because it has no target, so that kind is copied separately.
  if (other.mKind == eLocalPlayer)
    SetLocalPlayer();
  else
    Set(other.mKind, other.mTarget);
  // Must come last: both setters reset the flag through Clear.
  mOrphaned = other.mOrphaned;
}

ObjectRef::~ObjectRef()
{
  Clear();
}

void ObjectRef::Set(Kind kind, ObjectRefHolder* target)
{
  Clear();
  if (target == nullptr || kind == eNone || kind == eLocalPlayer)
    return;
  mKind = kind;
  mTarget = target;
  target->Link(this);
}

void ObjectRef::SetLocalPlayer()
{
  Clear();
  mKind = eLocalPlayer;
}

void ObjectRef::Clear()
{
  if (mTarget != nullptr)
    mTarget->Unlink(this);
  mTarget = nullptr;
  mKind = eNone;
  mOrphaned = false;
}

void ObjectRef::Forget()
{
  // No Unlink here: the dying holder is still looping over its list.
  mTarget = nullptr;
  mKind = eNone;
  mOrphaned = true;
}
