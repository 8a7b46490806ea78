#pragma once
// The power wires players lay between power-capable objects (types marked mPowerSink,
// mPowerSource or mPowerJunction) and the power networks those wires join. Laying a wire costs
// "Copper Wire" by length (0.1 a unit), cutting a segment refunds that segment. A wire drawn from
// a free wire end continues that wire; one drawn between two free ends joins both wires.
//
// Networks: every object that has ever had a wire bound has one; objects joined by wires share
// one, except that an object switched off (Object::SetPowerDisconnect) is alone in its network
// and passes power to nobody. Clients draw the wires from 11/4 (added or replaced) and 11/5
// (removed), sent to every in-game user as they change.
//
// Section 6 of the world save: int32 count, then per wire int32 id, int32 start object id,
// int32 end object id (0 for a free end), uint32 n and n points of 3 floats. It is read after the
// objects section, so the object ids resolve.
//
// One global instance (gWiring), created by the engine's start-up after the object manager and
// deleted after it. Engine thread only, under the engine lock.

#include "Server/Power/PowerNetwork.h"
#include "Server/Power/Wire.h"
#include "Shared/FileSystem/IDGenerator.h"

#include <memory>
#include <string>
#include <vector>

class Object;
class ObjectManager;
class PacketData;
class User;

class WiringManager
{
public:
  static constexpr float kCopperPerUnit = 0.1f;
  // Requests shorter than this (squared) are ignored.
  static constexpr float kShortestSquared = 0.5f;
  // A free request end this close (squared) to a wire's point continues that wire.
  static constexpr float kMatchSquared = 0.05f;
  static constexpr const char* kCopperWire = "Copper Wire";

  explicit WiringManager(ObjectManager& objects);
  // Frees every wire; networks still left lose their members' pointers first.
  ~WiringManager();
  WiringManager(const WiringManager&) = delete;
  WiringManager& operator=(const WiringManager&) = delete;

  // 5/2: a wire from P (on the object of id a, 0 for none) to Q (on object b). Ignored when too
  // short or when a named object carries no power; refused with "Insufficent Copper Wire. Need:
  // c, Have: h" when the user's player cannot pay. Copper is taken only when a wire is created,
  // extended or joined.
  void AddWire(Fpt3 start, int32_t startObject, Fpt3 end, int32_t endObject, User& user);
  // 5/3: cuts segment s out of the wire, leaving the pieces on either side as new wires, and
  // refunds the segment's copper. Unknown wires and segments outside 0 .. n - 2 are ignored.
  void RemoveSegment(int32_t wire, int32_t segment, User& user);
  // Every wire to a user entering the game (11/4 each).
  void SendWires(User& user) const;

  // The object's power-disconnect flag changed (it has a network): switched off it is split
  // from its neighbours, switched on it joins their networks again.
  void PowerDisconnectChanged(Object& object);

  PowerNetwork* CreateNetwork();
  // Deletes a network; its members must have left it.
  void DestroyNetwork(PowerNetwork* network);
  // b's members join a; b is deleted. Nothing when either is a lone switched-off object.
  void MergeNetworks(PowerNetwork* a, PowerNetwork* b);
  // Deletes the network and builds its members' networks anew from their wires.
  void RebuildNetwork(PowerNetwork* network);

  // Serves every network's queued power requests (the end of the processing step).
  void ServeRequests(float dt);

  void Save(PacketData& save) const;
  // Replaces the wires with the section's: counts are checked against the bytes left; a wire of
  // fewer than two points is dropped and a duplicate id replaced, each with a log line. 0, or -1
  // with a log line and no wire kept when the section is damaged.
  int Load(PacketData& save);
  // Removes every wire (a refused save must not leave its wires in the new world).
  void Clear();

  Wire* FindWire(int32_t id) const;
  const std::vector<std::unique_ptr<Wire>>& Wires() const { return mWires; }
  const std::vector<std::unique_ptr<PowerNetwork>>& Networks() const { return mNetworks; }

private:
  struct EndMatch
  {
    Wire* mWire = nullptr;
    size_t mPoint = 0;
  };

  // The objects a request names: false when a named object exists and carries no power.
  bool FindEnd(int32_t id, Object*& object) const;
  void MatchFreeEnds(Fpt3 start, Fpt3 end, Object* startObject, Object* endObject, EndMatch& startMatch,
                     EndMatch& endMatch) const;
  // Whether AddWire's change would alter anything for these matches.
  bool WouldChange(const EndMatch& start, const EndMatch& end) const;
  bool PayCopper(float cost, User& user) const;
  bool AttachEnd(Wire& wire, Object* object, bool atEnd);
  void Extend(Wire& wire, size_t point, Fpt3 newPoint, Object* object);
  void MergeWires(Wire& a, size_t pointA, Wire& b, size_t pointB);
  void JoinWires(Wire& a, Wire& b);
  // Gives the object and everything joined to it through wires a network, starting with this
  // one: an iterative flood fill, so long chains cannot exhaust the stack.
  void Assign(Object& first, PowerNetwork* network);
  Wire& AddNewWire(std::vector<Fpt3> points);
  void DeleteWire(Wire& wire);
  void SendToAll(const PacketData& message) const;

  ObjectManager& mObjects;
  IDGenerator mIDs;
  std::vector<std::unique_ptr<PowerNetwork>> mNetworks;
  std::vector<std::unique_ptr<Wire>> mWires;
};

extern WiringManager* gWiring;
