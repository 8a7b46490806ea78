#pragma once
// A set of world objects joined by wires, among which power flows: its members, the members that
// are power sources (their type has mPowerSource), and the requests for power queued during a
// simulation step and served at its end. Power values are rates per second.
//
// Levels: an object draws only from sources whose source level is not above its consumer level,
// the lowest level first (generators 0, batteries 5; batteries consume at 4, so a battery never
// charges from a battery).
//
// Networks belong to the wiring manager, which creates and destroys them as wires change. An
// object leaving its network (it died) takes itself out; the last one to leave destroys it.
// Engine thread only.

#include <cstdint>
#include <vector>

class Object;
class WiringManager;

class PowerNetwork
{
public:
  // A queued request: amount wanted, the requester's consumer level, and the callback that
  // receives (step, requester, granted amount) when the network serves it.
  struct Request
  {
    float mAmount = 0.0f;
    uint32_t mLevel = 0;
    void (*mCallback)(float dt, Object& object, float granted) = nullptr;
    Object* mObject = nullptr;
  };

  explicit PowerNetwork(WiringManager& manager) : mManager(manager) {}
  PowerNetwork(const PowerNetwork&) = delete;
  PowerNetwork& operator=(const PowerNetwork&) = delete;

  // Appends the object to the members, and to the sources when its type is a power source. The
  // caller sets the object's network.
  void AddObject(Object& object);
  // Takes a dying object out of the members, sources and requests and clears its network; the
  // last member leaving destroys the network.
  void RemoveObject(Object& object);
  // Takes power now, lowest level first, sharing each level's draw among its sources in
  // proportion to what they offer. True when the whole amount was had; power taken from the
  // lower levels stays taken when the draw fails.
  bool DrawPower(float amount, uint32_t level);
  void AddRequest(const Request& request);
  // The end of the step: the requests of the highest level asked for are served together from
  // the sources at or below it, each granted its share, and the list is emptied.
  void ServeRequests(float dt);

  WiringManager& Manager() const { return mManager; }

  std::vector<Object*> mSources;
  std::vector<Object*> mMembers;
  std::vector<Request> mRequests;

private:
  WiringManager& mManager;
};
