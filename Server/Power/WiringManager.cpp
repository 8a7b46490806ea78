/*
 * Owns the wires and power networks of the world and keeps the networks in step with the wiring.
 * Adding a wire may create one, lengthen one or join two, and the networks of the objects it
 * connects are merged. Removing a segment or switching an object off can split a network, so there
 * the network is taken apart and found again by following the wires. Wires and networks live in
 * unordered lists where a deleted entry is replaced by the last one. Wire changes are sent to the
 * users as packets, and Save and Load store the wires only, since the networks can be worked out
 * from them.
 */
#include "Server/Power/WiringManager.h"

#include "Server/Objects/Object.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>
#include <cmath>
#include <utility>

WiringManager* gWiring = nullptr;

namespace
{
// Wire id, two object ids, point count.
constexpr uint32_t kSavedWireHead = 16;
constexpr uint32_t kPointBytes = 12;

bool CarriesPower(const Object& object)
{
  const ObjectData& type = object.Type();
  return type.mPowerSink || type.mPowerSource || type.mPowerJunction;
}

float DistanceSquared(Fpt3 a, Fpt3 b)
{
  return (a - b).Scaler();
}

// A switched-off object sits alone in its own network; MergeNetworks uses this test to keep it
// there.
bool IsLoneSwitchedOff(const PowerNetwork& network)
{
  return network.mMembers.size() == 1 && network.mMembers.front()->mPowerDisconnect;
}

struct SavedWire
{
  int32_t mID = 0;
  int32_t mObjects[2] = {};
  std::vector<Fpt3> mPoints;
};
} // namespace

WiringManager::WiringManager(ObjectManager& objects) : mObjects(objects)
{
}

WiringManager::~WiringManager()
{
  // Objects may outlive the manager, so both their wire lists and their network pointers are
  // cleared before the wires and networks are freed.
  Clear();
  for (const std::unique_ptr<PowerNetwork>& network : mNetworks)
    for (Object* member : network->mMembers)
      member->mNetwork = nullptr;
}

void WiringManager::Clear()
{
  // Unbinding comes first, or the objects' wire lists would point at deleted wires. The networks
  // are left as they are.
  for (const std::unique_ptr<Wire>& wire : mWires)
    wire->Unbind();
  mWires.clear();
  mIDs = IDGenerator();
}

Wire* WiringManager::FindWire(int32_t id) const
{
  for (const std::unique_ptr<Wire>& wire : mWires)
    if (wire->mID == id)
      return wire.get();
  return nullptr;
}

bool WiringManager::FindEnd(int32_t id, Object*& object) const
{
  // An id that finds no object counts as a free end, the same as 0. Only an object that is found
  // but carries no power makes the result false.
  object = id != 0 ? mObjects.FindObject(id) : nullptr;
  return object == nullptr || CarriesPower(*object);
}

void WiringManager::MatchFreeEnds(Fpt3 start, Fpt3 end, Object* startObject, Object* endObject, EndMatch& startMatch,
                                  EndMatch& endMatch) const
{
  // An end that sits on an object gets a null match pointer, so no wire point is sought for it.
  const std::pair<Fpt3, EndMatch*> ends[] = {{start, startObject == nullptr ? &startMatch : nullptr},
                                             {end, endObject == nullptr ? &endMatch : nullptr}};
  // A later point within reach replaces an earlier match, also one on an earlier wire; once both
  // ends have a match, the rest of that wire is passed over and the next wire is looked at.
  for (const std::unique_ptr<Wire>& wire : mWires)
  {
    size_t last = wire->mPoints.size() - 1;
    for (size_t i = 0; i <= last; ++i)
    {
      if ((i == 0 && wire->StartObject() != nullptr) || (i == last && wire->EndObject() != nullptr))
        continue;
      for (const auto& [point, match] : ends)
        if (match != nullptr && DistanceSquared(wire->mPoints[i], point) < kMatchSquared)
          *match = EndMatch{wire.get(), i};
      if (startMatch.mWire != nullptr && endMatch.mWire != nullptr)
        break;
    }
  }
}

// Answers in advance whether Extend or MergeWires would do anything, so that AddWire does not
// charge copper for a wire they refuse. Its cases must follow theirs. Matches on an inner point,
// or both on the same wire, change nothing.
bool WiringManager::WouldChange(const EndMatch& start, const EndMatch& end) const
{
  auto isFirst = [](const EndMatch& match) { return match.mPoint == 0; };
  auto isLast = [](const EndMatch& match) { return match.mPoint == match.mWire->mPoints.size() - 1; };
  if (start.mWire == nullptr && end.mWire == nullptr)
    return true;
  if (start.mWire == nullptr || end.mWire == nullptr)
  {
    const EndMatch& match = start.mWire != nullptr ? start : end;
    return isFirst(match) || isLast(match);
  }
  if (start.mWire == end.mWire)
    return false;
  if (isFirst(start) && isFirst(end))
    return start.mWire->EndObject() == nullptr;
  if (isLast(start) && isLast(end))
    return end.mWire->StartObject() == nullptr;
  return (isFirst(start) && isLast(end)) || (isLast(start) && isFirst(end));
}

bool WiringManager::PayCopper(float cost, User& user) const
{
  Player* player = user.GetPlayer();
  if (player == nullptr)
    return false;
  ObjectID copper = gMaterials != nullptr ? gMaterials->GetObjectByName(kCopperWire) : ObjectID();
  // Copper that cannot be looked up counts as none held, so a positive cost is refused.
  float held = copper.mType != eNoObjectType ? player->GetInventoryQuantity(copper) : 0.0f;
  if (cost > held)
  {
    user.SendMessage("Insufficent Copper Wire. Need: " + FloatToString(cost, 1) + ", Have: " + FloatToString(held, 1));
    return false;
  }
  player->ChangeInventory(copper, -cost);
  return true;
}

void WiringManager::AddWire(Fpt3 start, int32_t startId, Fpt3 end, int32_t endId, User& user)
{
  if (DistanceSquared(start, end) < kShortestSquared)
    return;
  Object* startObject = nullptr;
  Object* endObject = nullptr;
  if (!FindEnd(startId, startObject) || !FindEnd(endId, endObject))
    return;
  EndMatch startMatch, endMatch;
  MatchFreeEnds(start, end, startObject, endObject, startMatch, endMatch);
  // Payment is the last test: it takes the copper at once, and nothing after it gives the copper
  // back.
  if (!WouldChange(startMatch, endMatch) || !PayCopper(kCopperPerUnit * std::sqrt(DistanceSquared(start, end)), user))
    return;
  // Matched ends add no points of their own. Joining a wire of three points to one of two gives
  // five points, and the segment between the two old ends is the new one.
  if (startMatch.mWire != nullptr && endMatch.mWire != nullptr)
    MergeWires(*startMatch.mWire, startMatch.mPoint, *endMatch.mWire, endMatch.mPoint);
  else if (startMatch.mWire != nullptr)
    Extend(*startMatch.mWire, startMatch.mPoint, end, endObject);
  else if (endMatch.mWire != nullptr)
    Extend(*endMatch.mWire, endMatch.mPoint, start, startObject);
  else
  {
    Wire& wire = AddNewWire({start, end});
    AttachEnd(wire, startObject, false);
    AttachEnd(wire, endObject, true);
    SendToAll(wire.CreatePacket());
  }
}

void WiringManager::Extend(Wire& wire, size_t point, Fpt3 newPoint, Object* object)
{
  if (point == 0)
  {
    // Attached before the point is added, so a refused object leaves the wire's points unchanged.
    if (!AttachEnd(wire, object, false))
      return;
    wire.mPoints.insert(wire.mPoints.begin(), newPoint);
  }
  else if (point == wire.mPoints.size() - 1)
  {
    if (!AttachEnd(wire, object, true))
      return;
    wire.mPoints.push_back(newPoint);
  }
  SendToAll(wire.CreatePacket());
}

void WiringManager::MergeWires(Wire& a, size_t pointA, Wire& b, size_t pointB)
{
  if (&a == &b)
    return;
  bool aFirst = pointA == 0, aLast = pointA == a.mPoints.size() - 1;
  bool bFirst = pointB == 0, bLast = pointB == b.mPoints.size() - 1;
  if (aFirst && bFirst)
  {
    // Reversing the points does not swap mStart and mEnd, so a wire can only be turned round while
    // its far end is free too. WouldChange makes the same test.
    if (a.EndObject() != nullptr)
      return;
    std::reverse(a.mPoints.begin(), a.mPoints.end());
    JoinWires(a, b);
  }
  else if (aFirst && bLast)
    JoinWires(b, a);
  else if (aLast && bFirst)
    JoinWires(a, b);
  else if (aLast && bLast)
  {
    if (b.StartObject() != nullptr)
      return;
    std::reverse(b.mPoints.begin(), b.mPoints.end());
    JoinWires(a, b);
  }
}

void WiringManager::JoinWires(Wire& a, Wire& b)
{
  a.mPoints.insert(a.mPoints.end(), b.mPoints.begin(), b.mPoints.end());
  // Read before Unbind, which clears it. The object then moves to the end of `a`, which has to be
  // free by now.
  Object* end = b.EndObject();
  b.Unbind();
  if (end != nullptr)
  {
    a.Bind(end, true);
    if (a.StartObject() != nullptr)
      MergeNetworks(a.StartObject()->mNetwork, end->mNetwork);
  }
  SendToAll(a.CreatePacket());
  SendToAll(b.RemovedPacket());
  DeleteWire(b);
}

void WiringManager::RemoveSegment(int32_t id, int32_t segment, User& user)
{
  Wire* wire = FindWire(id);
  // The last valid segment is the point count less 2: with four points, segment 2 passes (2 + 2 =
  // 4) and segment 3 does not.
  if (wire == nullptr || segment < 0 || size_t(segment) + 2 > wire->mPoints.size())
    return;
  size_t s = size_t(segment);
  size_t n = wire->mPoints.size();
  Object* start = wire->StartObject();
  Object* end = wire->EndObject();
  float refund = kCopperPerUnit * wire->SegmentLength(s);
  // This reference stays good while AddNewWire grows mWires, because the list holds pointers and
  // the wire itself does not move. It ends with DeleteWire below.
  const std::vector<Fpt3>& points = wire->mPoints;
  wire->Unbind();
  SendToAll(wire->RemovedPacket());
  // Cutting segment 2 of a wire with points 0 to 4 leaves one wire with points 0 to 2 and another
  // with 3 and 4. A first or last segment leaves no piece on its outer side, as a single point is
  // no wire.
  if (s > 0)
  {
    Wire& first = AddNewWire(std::vector<Fpt3>(points.begin(), points.begin() + s + 1));
    first.Bind(start, false);
    SendToAll(first.CreatePacket());
  }
  if (s < n - 2)
  {
    Wire& second = AddNewWire(std::vector<Fpt3>(points.begin() + s + 1, points.end()));
    second.Bind(end, true);
    SendToAll(second.CreatePacket());
  }
  DeleteWire(*wire);
  if (user.GetPlayer() != nullptr && gMaterials != nullptr)
  {
    ObjectID copper = gMaterials->GetObjectByName(kCopperWire);
    if (copper.mType != eNoObjectType)
      user.GetPlayer()->ChangeInventory(copper, refund);
  }
  // A wire that carried power put both its objects in one network, so rebuilding the network of
  // either is enough.
  if (start != nullptr || end != nullptr)
    RebuildNetwork(start != nullptr ? start->mNetwork : end->mNetwork);
}

bool WiringManager::AttachEnd(Wire& wire, Object* object, bool atEnd)
{
  if (object == nullptr)
    return true;
  if (!CarriesPower(*object))
    return false;
  wire.Bind(object, atEnd);
  if (object->mNetwork == nullptr)
  {
    object->mNetwork = CreateNetwork();
    object->mNetwork->AddObject(*object);
  }
  if (wire.StartObject() != nullptr && wire.EndObject() != nullptr)
    MergeNetworks(wire.StartObject()->mNetwork, wire.EndObject()->mNetwork);
  return true;
}

PowerNetwork* WiringManager::CreateNetwork()
{
  mNetworks.push_back(std::make_unique<PowerNetwork>(*this));
  return mNetworks.back().get();
}

void WiringManager::DestroyNetwork(PowerNetwork* network)
{
  auto found = std::find_if(mNetworks.begin(), mNetworks.end(),
                            [network](const std::unique_ptr<PowerNetwork>& each) { return each.get() == network; });
  if (found == mNetworks.end())
    return;
  // Holding the network here frees it only after the list is whole again. It also makes the next
  // line harmless when the network is the last entry.
  std::unique_ptr<PowerNetwork> doomed = std::move(*found);
  *found = std::move(mNetworks.back());
  mNetworks.pop_back();
}

void WiringManager::MergeNetworks(PowerNetwork* a, PowerNetwork* b)
{
  if (a == b)
    return;
  if (a == nullptr || b == nullptr)
  {
    LOG_DETAIL("Network was null on MergeNetworks");
    return;
  }
  if (IsLoneSwitchedOff(*a) || IsLoneSwitchedOff(*b))
    return;
  // `b` is deleted at the end, so its members are pointed at `a` first. Callers must read an
  // object's mNetwork again after a merge instead of keeping the old pointer.
  for (Object* member : b->mMembers)
    member->mNetwork = a;
  a->mMembers.insert(a->mMembers.end(), b->mMembers.begin(), b->mMembers.end());
  a->mSources.insert(a->mSources.end(), b->mSources.begin(), b->mSources.end());
  a->mRequests.insert(a->mRequests.end(), b->mRequests.begin(), b->mRequests.end());
  DestroyNetwork(b);
}

void WiringManager::RebuildNetwork(PowerNetwork* network)
{
  if (network == nullptr)
    return;
  // The members are moved out because the network is deleted before they are placed again. A null
  // mNetwork then marks those not yet reached, and each one still unmarked by the walk starts a
  // new network. Requests queued in the old network go with it.
  std::vector<Object*> members = std::move(network->mMembers);
  for (Object* member : members)
    member->mNetwork = nullptr;
  DestroyNetwork(network);
  for (Object* member : members)
    if (member->mNetwork == nullptr)
      Assign(*member, CreateNetwork());
}

// Follows the wires outward from one object. A switched-off object gets its own network, but its
// wires are still followed. Example: in the ring A, S, B, C with S off, the walk may reach B
// through S and give it a new network before it comes round to C, which shares A's; the wire from
// B to C then merges the two.
void WiringManager::Assign(Object& first, PowerNetwork* network)
{
  // Objects that have their network and whose wires are still to be followed.
  std::vector<Object*> pending{&first};
  first.mNetwork = network;
  network->AddObject(first);
  while (!pending.empty())
  {
    Object* object = pending.back();
    pending.pop_back();
    for (Wire* wire : object->mWires)
    {
      Object* other = wire->OtherEnd(*object);
      if (other == nullptr)
        continue;
      bool linked = !object->mPowerDisconnect && !other->mPowerDisconnect;
      if (other->mNetwork == nullptr)
      {
        other->mNetwork = linked ? object->mNetwork : CreateNetwork();
        other->mNetwork->AddObject(*other);
        pending.push_back(other);
      }
      else if (other->mNetwork != object->mNetwork && linked)
        MergeNetworks(object->mNetwork, other->mNetwork);
    }
  }
}

void WiringManager::PowerDisconnectChanged(Object& object)
{
  // The flag must be set before this call. Switching off needs a rebuild because the object may
  // have been the only link between others; switching on can only join networks, so merging with
  // the neighbours is enough.
  if (object.mPowerDisconnect)
  {
    RebuildNetwork(object.mNetwork);
    return;
  }
  for (Wire* wire : object.mWires)
  {
    Object* other = wire->OtherEnd(object);
    if (other != nullptr)
      MergeNetworks(object.mNetwork, other->mNetwork);
  }
}

void WiringManager::ServeRequests(float dt)
{
  // The size is read again on each pass, so a network created by a callback is served in the same
  // call.
  for (size_t i = 0; i < mNetworks.size(); ++i)
    mNetworks[i]->ServeRequests(dt);
}

Wire& WiringManager::AddNewWire(std::vector<Fpt3> points)
{
  mWires.push_back(std::make_unique<Wire>(mIDs.NewID(), std::move(points)));
  return *mWires.back();
}

void WiringManager::DeleteWire(Wire& wire)
{
  // The wire must be in mWires and already unbound, since deleting it does not take it off any
  // object's list.
  mIDs.ReleaseID(wire.mID);
  auto found = std::find_if(mWires.begin(), mWires.end(),
                            [&wire](const std::unique_ptr<Wire>& each) { return each.get() == &wire; });
  std::unique_ptr<Wire> doomed = std::move(*found);
  *found = std::move(mWires.back());
  mWires.pop_back();
}

void WiringManager::SendToAll(const PacketData& message) const
{
  if (gUsers != nullptr)
    gUsers->SendToAll(message);
}

void WiringManager::SendWires(User& user) const
{
  for (const std::unique_ptr<Wire>& wire : mWires)
    user.Send(wire->CreatePacket());
}

void WiringManager::Save(PacketData& save) const
{
  save.AddInt(int32_t(mWires.size()));
  for (const std::unique_ptr<Wire>& wire : mWires)
  {
    Object* start = wire->StartObject();
    Object* end = wire->EndObject();
    save.AddInt(wire->mID);
    save.AddInt(start != nullptr ? start->mID : 0);
    save.AddInt(end != nullptr ? end->mID : 0);
    save.AddUInt(uint32_t(wire->mPoints.size()));
    for (Fpt3 point : wire->mPoints)
      save.AddFpt3(point);
  }
}

int WiringManager::Load(PacketData& save)
{
  // The section is read in full before Clear, so a damaged one returns with the present wires
  // untouched.
  std::vector<SavedWire> saved;
  uint32_t count = save.GetCount(kSavedWireHead);
  for (uint32_t i = 0; i < count && !save.IsBad(); ++i)
  {
    SavedWire& wire = saved.emplace_back();
    wire.mID = save.GetInt();
    wire.mObjects[0] = save.GetInt();
    wire.mObjects[1] = save.GetInt();
    uint32_t points = save.GetCount(kPointBytes);
    for (uint32_t p = 0; p < points && !save.IsBad(); ++p)
      wire.mPoints.push_back(save.GetFpt3());
  }
  if (save.IsBad())
  {
    LOG_ERROR("The wiring section of the save is damaged; no wire is kept");
    return -1;
  }
  Clear();
  LOG_INFO("Loading " + std::to_string(saved.size()) + " wires");
  // A temporary network that collects the bound objects without regard to which are connected.
  // RebuildNetwork then splits it by following the wires, so this must wait until the last wire is
  // bound.
  PowerNetwork* loading = CreateNetwork();
  for (SavedWire& record : saved)
  {
    if (record.mPoints.size() < 2)
    {
      LOG_WARNING("Wire " + std::to_string(record.mID) + " of the save has fewer than two points; it is dropped");
      continue;
    }
    int32_t id = record.mID;
    if (id == 0 || !mIDs.AddID(id))
    {
      id = mIDs.NewID();
      LOG_WARNING("Wire id " + std::to_string(record.mID) + " of the save is taken; the wire gets " +
                  std::to_string(id));
    }
    mWires.push_back(std::make_unique<Wire>(id, std::move(record.mPoints)));
    Wire& wire = *mWires.back();
    for (int end = 0; end < 2; ++end)
    {
      Object* object = record.mObjects[end] != 0 ? mObjects.FindObject(record.mObjects[end]) : nullptr;
      // The wire is kept with this end free when its object is gone or no longer carries power.
      if (object == nullptr || !CarriesPower(*object))
        continue;
      wire.Bind(object, end == 1);
      if (object->mNetwork == nullptr)
      {
        object->mNetwork = loading;
        // Only the member list is filled, since Assign adds the sources when it places the
        // objects.
        loading->mMembers.push_back(object);
      }
    }
  }
  if (loading->mMembers.empty())
    DestroyNetwork(loading);
  else
    RebuildNetwork(loading);
  return 0;
}
