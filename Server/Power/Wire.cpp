/*
 * Keeps the two-way link between a wire's ends and the objects they are bound to, and builds the
 * packets that describe the wire. The end references and the objects' wire lists must agree, so
 * both are changed together in Bind and Unbind.
 */
#include "Server/Power/Wire.h"

#include "Server/Objects/Object.h"
#include "Shared/Protocol/ObjectMessages.h"

#include <algorithm>
#include <cmath>

Object* Wire::StartObject() const
{
  return mStart.Get<Object>(ObjectRef::eObject);
}

Object* Wire::EndObject() const
{
  return mEnd.Get<Object>(ObjectRef::eObject);
}

Object* Wire::OtherEnd(const Object& object) const
{
  Object* start = StartObject();
  return start == &object ? EndObject() : start;
}

void Wire::Bind(Object* object, bool atEnd)
{
  ObjectRef& reference = atEnd ? mEnd : mStart;
  reference.Set(ObjectRef::eObject, object);
  // Bind does not take the wire off the list of an object bound there before, so the end must be
  // free.
  if (object != nullptr)
    object->mWires.push_back(this);
}

void Wire::Unbind()
{
  // A wire with both ends on one object is listed there twice; each pass takes off one entry.
  for (ObjectRef* reference : {&mStart, &mEnd})
  {
    Object* object = reference->Get<Object>(ObjectRef::eObject);
    if (object != nullptr)
    {
      auto found = std::find(object->mWires.begin(), object->mWires.end(), this);
      if (found != object->mWires.end())
        object->mWires.erase(found);
    }
    reference->Clear();
  }
}

float Wire::SegmentLength(size_t segment) const
{
  Fpt3 d = mPoints[segment + 1] - mPoints[segment];
  return std::sqrt(d.Scaler());
}

PacketData Wire::CreatePacket() const
{
  Object* start = StartObject();
  Object* end = EndObject();
  return ObjectMessages::WireAdded({mID, mPoints, start != nullptr ? start->mID : 0, end != nullptr ? end->mID : 0});
}

PacketData Wire::RemovedPacket() const
{
  return ObjectMessages::WireRemoved(mID);
}
