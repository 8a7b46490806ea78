#pragma once
// An ordered list of owned item instances: container contents, trade offers, vendor and barter
// lists. Holds no null entries; clearing or destroying it deletes its objects.
// Main thread (client) or engine thread (server) only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Shared/Content/UniversalObject.h"

class IDGenerator;
class RecipeData;
class PacketData;

class ObjectArray
{
public:
  ObjectArray() = default;
  ObjectArray(const ObjectArray&) = delete;
  ObjectArray& operator=(const ObjectArray&) = delete;

  // Replaces the contents with an array record: uint32 n, then n inventory-object records.
  // Entries of an unknown type are logged and skipped. A record that ends early, or whose count
  // cannot fit in the bytes that remain, is logged, returns -1 and leaves the contents as they were.
  int Load(PacketData& packet);
  // Appends the array record: uint32 count, then each object's record in array order.
  void Save(PacketData& packet) const;

  // The server's inventory ids: every object an array creates takes a fresh id from this
  // generator and every object it destroys gives its id back. Set by the user manager while it
  // exists; without one new objects get id 0 and nothing is given back.
  static void SetIDGenerator(IDGenerator* generator);
  // After a load from a save: records every inventory id as in use and gives a fresh id to an
  // object whose id is 0 or already taken, so no two items ever share an id.
  void ReserveIDs();

  // Adding merges stacks: ammunition of the same kind, and materials, products and usable items
  // of the same ObjectID, grow the first matching object; anything else is a new object with a
  // new id. Invalid kinds are logged and add nothing.
  void AddAmmo(AmmoRef ammo, uint32_t count);
  void AddInv(ObjectID id, float amount);
  void AddWeapon(uint32_t type, float condition, uint32_t count);
  void AddArmor(uint32_t type, float condition, uint32_t count);
  void AddWorldObjectDetailed(uint32_t type, float scale, float health);
  // Ammunition and stackable items merge; anything else goes in as a clone with a new id.
  void AddObject(const UniversalObject& object);

  // Removals of what is not there do nothing. A stack left below 0.001 is removed.
  void RemoveInv(ObjectID id, float amount);
  // The same for the object with that inventory id; a weapon, armor piece or world object
  // counts as 1.
  void RemoveInvByID(uint32_t invID, float amount);
  void RemoveAmmo(AmmoRef ammo, int32_t count);
  // Up to `count` objects of that type; below 1 nothing.
  void RemoveWeapons(uint32_t type, int32_t count);
  void RemoveArmor(uint32_t type, int32_t count);
  void RemoveByInvID(uint32_t invID);
  // Gives the id back, deletes the object and moves the last object into the slot.
  void RemoveAt(uint32_t slot);
  // Gives every id back and deletes every object.
  void Clear();
  ~ObjectArray();

  // Everything into `other` (stacks merge, the rest as clones with new ids), then Clear.
  void MoveAllTo(ObjectArray& other);

  // When a job of `runs` completes: the inputs (runs x each amount; ammunition, weapons and armor
  // int(runs) x each count) leave the array; required items stay.
  void RemoveRecipeInputs(const RecipeData& recipe, float runs);
  // The outputs of `runs`: items runs x each amount, ammunition the truncation of count x runs,
  // weapons and armor int(runs) x each count at condition 1.
  void AddRecipeOutputs(const RecipeData& recipe, float runs);

  // The console notice of a received item, `total` being what the receiver holds afterwards.
  static std::string ReceiptNotice(const UniversalObject& object, float total);

  // Rounds of one ammunition type that the array holds, over all its sub-types.
  int GetAmmoCount(int ammoType) const;

  uint32_t GetObjectCount() const { return static_cast<uint32_t>(mObjects.size()); }
  // Null for an index at or beyond the count.
  UniversalObject* GetObjectAt(uint32_t index) const;
  // Takes ownership; a null object is not added.
  void Append(std::unique_ptr<UniversalObject> object);

private:
  static uint32_t NewID();
  static void ReleaseID(uint32_t invID);
  // Index of the first object that matches, or -1.
  template <class Match>
  int Find(Match match) const;
  void RemoveUpTo(ObjectType kind, uint32_t type, int32_t count);
  // Takes `amount` off the stack in `slot`; removes it below 0.001.
  void Reduce(uint32_t slot, float amount);

  std::vector<std::unique_ptr<UniversalObject>> mObjects;
};
