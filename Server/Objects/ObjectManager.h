#pragma once
// The server's owner of world-object types and placed world objects. Content scripts declare the
// types ("ObjectData"); objects are created for a type, filled by their creator and published
// with NewObject; every step the manager lets moving objects fall, runs the per-step work of the
// objects that have some, and erases the objects that damage destroyed in the step. Objects are
// filed in a loose octree (ObjectLooseOcttreeBranch) for region queries and for the users'
// visibility updates. Other parts hold ObjectRefs to objects, emptied when an object dies.
//
// The world save's objects section (section 5) is written and read here: int32 count, then per
// object a uint32 length and the record (type, id, HP, scale, 16 floats of the matrix, speed,
// state, class data).
//
// One global instance (gObjects, "ObjectManager @ gObjects" for scripts), created by the engine's
// start-up after the materials and before the scripts; it must outlive the users (their mirrors
// point into its octree). Engine thread only, under the engine lock.

#include "Server/Objects/Object.h"
#include "Server/Objects/ObjectLooseOcttreeBranch.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/World/ObjectData.h"
#include "Shared/World/ObjectTypeList.h"

#include <angelscript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BatteryObject;
class FurnaceObject;
class GeneratorObject;
class UniversalObject;
class WorldObject;
struct SaveTranslation;

class ObjectManager
{
public:
  // How long one script call of an object (factory, Initilize, calc function) may run when no
  // script around it sets a shorter limit.
  static constexpr double kScriptSeconds = 2.0;
  // A new object may stand at most this far outside the world map (world units).
  static constexpr float kPlacementMargin = 64.0f;
  // Without a world map, the farthest a new object may stand from the origin on any axis.
  static constexpr float kFarthestWithoutMap = 1048576.0f;
  // The root branch at start: centre at the origin, half size 64.
  static constexpr float kRootHalfSize = 64.0f;

  // Empty lists and an empty octree. Lends the item code its types (world-object item names and
  // scales) and the players the world to drop and throw items into.
  ObjectManager();
  // Deletes every object, then the octree; the item code and the players lose the loans.
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  // Types. AddObjectData keeps a copy with its editor and spawn-category names lower-cased and
  // its index set, resets the script's record and releases the handle (null is ignored).
  void AddObjectData(ObjectData* type);
  // The first type whose editor name equals the name without regard to case; 4294967295 and
  // "Could not find object type: " + name in the log when none has it.
  uint32_t GetObjectTypeID(const std::string& name) const;
  // The type at an index; null, with a log line, for an index beyond the types.
  const ObjectData* GetObjectData(uint32_t index) const;
  uint32_t GetTypeCount() const { return mTypes.Count(); }
  void SetDefaultAmmoObject(const std::string& name) { mDefaultAmmoObject = name; }
  const std::string& GetDefaultAmmoObject() const { return mDefaultAmmoObject; }

  // A new object of the type, of the class the type names, with the type's HP; not yet
  // published. Null, with a log line, for an index beyond the types. The manager keeps it: an
  // object never published is deleted at the end of the step.
  Object* CreateObject(uint32_t type);
  // Publishes an object from CreateObject: initialises it, lists it, files it in the octree and
  // starts it falling, with one processing pass. An object whose position is not finite or lies
  // far outside the world is refused with a log line and deleted; so is one published twice.
  // True when the object was placed.
  bool NewObject(Object* object);
  Object* FindObject(int32_t id) const;
  // Takes a listed object out of the world and deletes it at once (pickup, harvest, "Erase()").
  void DeleteObject(Object* object);
  // Starts the object falling (it is stamped).
  void StartMoving(Object& object);
  // Gives the object a processing pass in the next steps.
  void EnableProcessing(Object& object);
  // Damage destroyed it: it is erased at the end of the current step (once, however often).
  void QueueErase(Object& object);
  // Takes the object's id in the generator: a loaded id is kept unless it is 0 or taken (then a
  // new one, logged); a new object gets a fresh one.
  void TakeID(Object& object);

  // One simulation step: moving objects fall, the processing pass runs, destroyed objects go.
  void Calc(float dt);
  // Steps calculated so far, from 1: the objects' update records hold for one step.
  uint64_t StepCount() const { return mStepCount; }
  // Script power callbacks ("void AddPowerDraw(PowerFunction@)", "void RemovePowerDraw(
  // PowerFunction@)", funcdef "void PowerFunction()"): a method of a script object, run every
  // step while its object lives (held by a weak reference; a dead one is logged each step until
  // removed). A handle that is not a script object's method is refused with a log line; removing
  // one never added is logged. Each releases the handle it gets.
  void AddPowerDraw(AngelScript::asIScriptFunction* function);
  void RemovePowerDraw(AngelScript::asIScriptFunction* function);
  // After terrain was removed: every object filed where the box (either corner order) or the
  // sphere's box reaches checks whether it still rests on something.
  void CheckSupportInBox(Fpt3 cornerA, Fpt3 cornerB);
  void CheckSupportInSphere(Fpt3 centre, float radius);

  // Deletes every object (a save refused after its objects were read must not leave them in the
  // new world).
  void Clear();

  // Section 5 of the world save.
  void SaveObjects(PacketData& save) const;
  // Replaces the objects with the section's: counts and record lengths are checked against the
  // bytes that remain; a record of a type that no longer exists, or whose class data do not read
  // or leave bytes over, is skipped by its length with a log line. 0, or -1 with a log line when
  // the section itself is damaged.
  int LoadObjects(PacketData& save, const SaveTranslation& translation);

  // The players' side of drops: a building set down at the position turned by yaw, and an item
  // thrown in a drop container (the type named by SetDefaultAmmoObject, which must be a
  // container). The new object, or null with a log line when none could be made; the caller
  // keeps the item.
  Object* DropBuilding(const WorldObject& building, Fpt3 position, float yaw);
  Object* ThrowItem(const UniversalObject& item, Fpt3 start, Fpt3 velocity);

  // Registers ObjectData, the enums, "Object", "ContainerObject", "ObjectManager" and gObjects.
  // The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  uint32_t GetObjectCount() const { return static_cast<uint32_t>(mObjects.size()); }
  const std::vector<std::unique_ptr<Object>>& Objects() const { return mObjects; }
  const std::vector<Object*>& MovingObjects() const { return mMoving; }
  const std::vector<Object*>& ProcessingObjects() const { return mProcessing; }
  ObjectLooseOcttreeBranch& Root() { return mRoot; }
  IDGenerator& Ids() { return mIDs; }

private:
  // Files a published object, growing the root until it holds the object.
  void InsertObject(Object& object);
  // Takes the object out of the octree and the manager's lists and deletes it.
  void FreeObject(Object& object);
  bool IsPlaceable(const Object& object) const;
  // The object as a created, not yet published object; null when it is not one.
  std::unique_ptr<Object> TakeUnpublished(Object* object);
  void CalcMoving(float dt);
  // The per-step work (ObjectProcessing.cpp), five passes: each listed object's calc function,
  // generators and batteries; furnaces smelting; the script power callbacks; every network's
  // power requests; then the objects that had nothing to do leave the list.
  void CalcProcessing(float dt);
  void CalcOwnWork(size_t index, float dt);
  void CalcGenerator(GeneratorObject& generator, float dt);
  void CalcBattery(BatteryObject& battery, float dt);
  void CalcFurnace(FurnaceObject& furnace, float dt);
  void CalcPowerDraws();
  void ClearPowerDraws();
  void ErasePending();
  void DeleteUnpublished();
  void LoadObject(PacketData& record, const SaveTranslation& translation);

  IDGenerator mIDs;
  uint64_t mStepCount = 1;
  ObjectLooseOcttreeBranch mRoot;
  std::vector<std::unique_ptr<Object>> mObjects;
  std::unordered_map<int32_t, Object*> mByID;
  std::vector<std::unique_ptr<Object>> mUnpublished;
  std::vector<Object*> mMoving;
  std::vector<Object*> mProcessing;
  ObjectTypeList mTypes;
  std::string mDefaultAmmoObject;
  std::vector<Object*> mPendingErase;
  struct PowerDraw
  {
    AngelScript::asIScriptFunction* mMethod;
    AngelScript::asIScriptObject* mObject;
    AngelScript::asILockableSharedBool* mAlive; // the object's weak-reference flag, set when it dies
    uint64_t mSerial;
  };
  std::vector<PowerDraw> mPowerDraws;
  uint64_t mPowerDrawSerial = 0;
};

extern ObjectManager* gObjects;
