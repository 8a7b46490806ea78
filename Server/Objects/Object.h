#pragma once
// One placed world object on the server: a tree or rock to harvest, a furnace, a container, a
// generator, a battery or any script-defined thing. Its type (ObjectData) is an index into the
// object manager's list, whose class chose this object's C++ class (FurnaceObject,
// ContainerObject, GeneratorObject, BatteryObject, or Object itself).
//
// An object is created by the manager, filled by its creator (placement, scale, state, contents),
// then published with ObjectManager::NewObject, which initialises it (model, id, script object),
// lists it, files it in the octree and starts it falling: it falls at 40 units/s^2 until it rests
// on a placed cube or a non-empty voxel. Changes users must learn stamp it with the game clock.
// It lives until the manager deletes it (pickup, harvest, "void Erase()") or damage destroys it
// (erased at the end of that step). Other parts name it through ObjectRefs, emptied when it dies.
//
// Engine thread only, under the engine lock.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/World/ObjectRefHolder.h"

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Model;
class NPCBody;
class ObjectArray;
class ObjectData;
class ObjectLooseOcttreeBranch;
class ObjectManager;
class ObjectRef;
class PacketData;
class Player;
class PowerNetwork;
class User;
class Wire;
struct DamageData;
struct SaveTranslation;

class Object : public ObjectRefHolder
{
public:
  static constexpr float kGravity = 40.0f;
  static constexpr float kInitialHP = 20.0f;
  // Damage that destroys an object that left the world.
  static constexpr float kOutOfWorldDamage = 10000.0f;
  // An NPC that destroys an object eats it (the NPC's side of that belongs to the NPCs).
  using NPCFeeder = void (*)(NPCBody& npc);
  static void SetNPCFeeder(NPCFeeder feeder);

  // An object of the type, not yet initialised, listed or in the octree; HP 20 until the
  // manager gives it the type's.
  Object(ObjectManager& manager, uint32_t type);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The text a user hears when the object may not be picked up now; empty when it may.
  virtual std::string PickupRefusal() const;
  // Whether a user may pick the object up; a refusal is told to the user (null: nobody).
  bool CanPickup(User* user) const;
  // The class data of the save record, after the common fields (nothing for a plain object).
  virtual void WriteClassData(PacketData&) const {}
  // Reads what WriteClassData wrote; item ids and recipes through the save's translation.
  // 0, or -1 when the record's class data are damaged (the buffer is then bad).
  virtual int ReadClassData(PacketData&, const SaveTranslation&) { return 0; }
  // The contents a user sees inside a transparent container; null for anything else.
  virtual const ObjectArray* VisibleContents() const { return nullptr; }

  // Readies a published object: its model and radius, its id (a loaded id is kept and taken in
  // the id generator, a zero or taken one is replaced with a log line) and, when the type has a
  // script class, its script object, whose "void Initilize(ObjectRef @)" is then called. A model
  // that cannot be loaded is logged; the object keeps radius 1 and gets no script object.
  void Initialize();
  // One step of falling: see the class comment. Objects leaving the world map are destroyed.
  void Calc(float dt);
  // Starts the object falling when no cube or voxel (water counts) holds it up any more.
  void CheckSupport();
  // Blunt plus piercing damage (times "Player Vs Object Damage" from a player) comes off its HP;
  // the step that takes it to 0 or below logs who did it and queues the object for erasing.
  void DamageObject(const DamageData& damage, const ObjectRef& attacker);
  // The object, its branch and every branch above have changed as of the game clock now.
  void UpdateTimestamp();
  // Stores a mesh's transform, sizing the list to the model's meshes; an index past them logs.
  void SetMeshAnimation(uint32_t mesh, const Matrix& transform);
  // Script calc functions: the delegate's method runs on the script object every step while set.
  // A handle that is not a delegate is refused with a log line. Each releases the handle it gets.
  void EnableCalc(AngelScript::asIScriptFunction* function);
  void DisableCalc();
  // The first saved player whose spawn point is this object, or null.
  Player* GetSpawnOccupant() const;
  // Power ("bool DrawPower(float amount)"): takes the amount from the object's network at its
  // consumer level now; false without a network or when the network has too little.
  bool DrawPower(float amount);
  // Switches the object off from its wires (it passes power to nobody) or on again; see
  // WiringManager.
  void SetPowerDisconnect(bool disconnect);

  // The create and update records users receive (ObjectMessages).
  void WriteCreatePacket(PacketData& records) const;
  // The update record is the same for every user in a step: it is encoded once per step of the
  // manager (and again after a stamp) and copied after that.
  void WriteUpdatePacket(PacketData& records) const;
  // The common fields and class data of the save record.
  void WriteSaveRecord(PacketData& record) const;

  const ObjectData& Type() const;
  Fpt3 Position() const { return mModelView.mPos; }
  ObjectManager& Manager() const { return mManager; }

  // Per-step flags and lists the manager keeps.
  int64_t mChangeStamp = 0;
  bool mProcessed = false;
  bool mInProcessingList = false;
  bool mMoving = false;
  bool mInMovingList = false;
  bool mPendingErase = false;
  ObjectLooseOcttreeBranch* mBranch = nullptr;
  // Where the object stands in its branch's object and position lists.
  size_t mBranchSlot = 0;
  // Where the object stands in the manager's list of all objects.
  size_t mManagerSlot = 0;

  const uint32_t mObjectType;
  int32_t mID = 0;
  Matrix mModelView;
  Fpt3 mSpeed;
  float mScale = 1.0f;
  float mRadius = 1.0f;
  Model* mModel = nullptr;
  AngelScript::asIScriptObject* mScriptObject = nullptr;
  uint32_t mState = 0;
  float mHP = kInitialHP;
  std::vector<Matrix> mMeshAnimations;
  ScriptFunctionHandle mCalcFunction;

  // Power: what the object can still give as a source this step, what was taken from it this
  // step and the step before, the levels it draws at and gives at, its wires and its network.
  static constexpr uint32_t kOrdinaryConsumerLevel = UINT32_MAX;
  float mPowerAvailable = 0.0f;
  float mPowerDrawn = 0.0f;
  float mPowerDrawnLast = 0.0f;
  uint32_t mConsumerLevel = kOrdinaryConsumerLevel;
  uint32_t mSourceLevel = 0;
  bool mPowerDisconnect = false;
  std::vector<Wire*> mWires;
  PowerNetwork* mNetwork = nullptr;

private:
  void CreateScriptObject();
  // Casts along the step d; true when a cube or voxel stopped the object (speed, d and height
  // set as it lands).
  bool Land(Fpt3& d);
  ObjectMessages::UpdateRecord UpdateRecord() const;

  ObjectManager& mManager;
  // The update record as last encoded and the manager's step it holds for (0: none).
  mutable uint64_t mUpdateRecordStep = 0;
  mutable std::array<uint8_t, ObjectMessages::kUpdateRecordSize> mUpdateRecord{};
};
