#pragma once
// One power wire: a polyline of at least two points (segment i joins points i and i + 1) whose
// first and last points may be bound to world objects. A wire is listed in the wire list of each
// object bound to it; when such an object dies its reference here empties and the wire stays.
// The wiring manager owns every wire. Engine thread only.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/ObjectRef.h"


#include <cstdint>
#include <vector>

class Object;

class Wire
{
public:
  Wire(int32_t id, std::vector<Fpt3> points) : mID(id), mPoints(std::move(points)) {}
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  Object* StartObject() const;
  Object* EndObject() const;
  // The object bound at the other end from this one, or null.
  Object* OtherEnd(const Object& object) const;
  // Binds the start (or end) to the object and lists this wire with it; null leaves it free.
  void Bind(Object* object, bool atEnd);
  // Frees both ends, taking this wire off their objects' lists.
  void Unbind();
  float SegmentLength(size_t segment) const;

  // 11/4 (this wire added or replaced) and 11/5 (removed).
  PacketData CreatePacket() const;
  PacketData RemovedPacket() const;

  int32_t mID;
  std::vector<Fpt3> mPoints;
  ObjectRef mStart;
  ObjectRef mEnd;
};
