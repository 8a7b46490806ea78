#pragma once
// An ordered list of owned item instances: container contents, trade offers, vendor and barter
// lists. Holds no null entries; clearing or destroying it deletes its objects.
// Main thread (client) or engine thread (server) only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Shared/Content/UniversalObject.h"

class IDGenerator;
class ItemHolder;
namespace AngelScript
{
class asIScriptEngine;
}
class RecipeData;
class PacketData;
class SavedItemIDs;

class ObjectArray
{
public:
  ObjectArray() = default;
  ObjectArray(const ObjectArray&) = delete;
  ObjectArray& operator=(const ObjectArray&) = delete;

  // Replaces the contents with an array record: uint32 n, then n inventory-object records, their
  // ids mapped through the save's table when one is given (entries whose item is gone are
  // logged and dropped). 0, or -1 with a log line and the buffer bad: a record that ends early,
  // or whose count cannot fit in the bytes that remain, leaves the contents as they were; an
  // entry of a type no record has ends the list there, keeping the entries before it.
  int Load(PacketData& packet, const SavedItemIDs* translate = nullptr);
  // Appends the array record: uint32 count, then each object's record in array order.
  void Save(PacketData& packet) const;

  // Registers the uncounted type "ObjectArray" with its item methods (adding, removing, "void
  // Save(DataRecord@)", "void Load(DataRecord@, bool)", the count and the items). A script's
  // Load with translate true maps ids through the table set here (the loaded save's); the ids it
  // loads are taken in the generator. The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);
  static void SetScriptTranslation(const SavedItemIDs* translation);

  // The server's inventory ids: every object an array creates takes a fresh id from this
  // generator and every object it destroys gives its id back. Set by the user manager while it
  // exists; without one new objects get id 0 and nothing is given back.
  static void SetIDGenerator(IDGenerator* generator);
  // How a new world-object item of a type draws its scale (the object type's random-scale rule),
  // installed by the object manager while it exists; without one a new item has scale 1.
  using ScaleRule = std::function<float(uint32_t objectType)>;
  static void SetWorldObjectScaleRule(ScaleRule rule);
  // A fresh inventory id (0 without a generator), and giving one back (0 is ignored). Holders
  // of their own lists (the player) draw from the same generator.
  static uint32_t NewID();
  static void ReleaseID(uint32_t invID);
  // Records a loaded id as in use; an id that is 0 or already taken is replaced by a fresh one.
  static void ReserveID(uint32_t& invID);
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
  // `count` world objects of that type, health 100, each scaled by the type's random-scale rule.
  void AddWorldObject(uint32_t type, uint32_t count);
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
  // Exchanges the items of the two arrays as they are, ids and all.
  void Swap(ObjectArray& other) { mObjects.swap(other.mObjects); }

  // When a job of `runs` completes: the inputs (runs x each amount; ammunition, weapons and armor
  // int(runs) x each count) leave the array; required items stay.
  void RemoveRecipeInputs(const RecipeData& recipe, float runs);
  // The outputs of `runs`: items runs x each amount, ammunition the truncation of count x runs,
  // weapons and armor int(runs) x each count at condition 1, world objects int(runs) x each count.
  void AddRecipeOutputs(const RecipeData& recipe, float runs);

  // The console notice of a received item, `total` being what the receiver holds afterwards.
  static std::string ReceiptNotice(const UniversalObject& object, float total);
  // An amount as the notices write it: 2 decimals below 10, 1 below 100, none from 100 up.
  static std::string AmountText(float value);

  // Items to and from a holder with lists of its own (the player); the holder's copies get new
  // inventory ids. GiveObject adds a copy of the object (the array keeps its own) and, with
  // notify, tells the holder's user with the receipt notice. GiveAllToUser does so for every
  // object in order and keeps them too: callers follow with Clear.
  static void GiveObject(const UniversalObject& object, ItemHolder& holder, bool notify);
  void GiveAllToUser(ItemHolder& holder, bool notify) const;
  // The Take operations move what the holder has into this array as new objects: never more
  // than it holds, nothing for an amount that is not above 0 (or not finite), nothing when the
  // holder has none.
  void TakeInvFromPlayer(ItemHolder& holder, ObjectID id, float amount);
  void TakeAmmoFromPlayer(ItemHolder& holder, AmmoRef ammo, int32_t count);
  // Up to `count` weapons (armor pieces) of that type, each with its loaded ammunition,
  // condition and worn flag.
  void TakeWeaponsFromPlayer(ItemHolder& holder, uint32_t type, int32_t count);
  void TakeArmorFromPlayer(ItemHolder& holder, uint32_t type, int32_t count);
  // At the start of a job of `runs`: the required items once, the inputs runs x each amount (less
  // what the required items of the same item already took), ammunition, weapons and armor
  // int(runs) x each count.
  void TakeRecipeInputs(ItemHolder& holder, const RecipeData& recipe, float runs);

  // Rounds of one ammunition type that the array holds, over all its sub-types.
  int GetAmmoCount(int ammoType) const;

  uint32_t GetObjectCount() const { return static_cast<uint32_t>(mObjects.size()); }
  // Null for an index at or beyond the count.
  UniversalObject* GetObjectAt(uint32_t index) const;
  // Takes ownership; a null object is not added.
  void Append(std::unique_ptr<UniversalObject> object);
  // A clone of the object with a new inventory id, appended.
  void AppendCopy(const UniversalObject& object);

private:
  // Index of the first object that matches, or -1.
  template <class Match>
  int Find(Match match) const;
  void RemoveUpTo(ObjectType kind, uint32_t type, int32_t count);
  void AppendWorldObject(uint32_t type, float scale, float health);
  // Takes `amount` off the stack in `slot`; removes it below 0.001.
  void Reduce(uint32_t slot, float amount);

  std::vector<std::unique_ptr<UniversalObject>> mObjects;
};
