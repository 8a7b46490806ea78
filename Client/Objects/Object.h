#pragma once
// One placed world object on the client: a tree or rock, a furnace, a container, a generator, a
// battery or any script-defined thing, as the server announces it (or a client script places
// it). Its type (ObjectData) is an index into the object manager's list, whose class chose this
// object's C++ class (ContainerObject, FurnaceObject, GeneratorObject, BatteryObject, or Object).
//
// Created by the manager, filled by its creator (placement, scale, state, contents), then
// initialised (model, radius, script object, static collision bodies), listed and filed in the
// octree. While the server reports it moving it falls by Calc until a placed cube or terrain
// stops it; a script may give it a calc function. It lives until the server removes it or the
// manager goes; ObjectRefs to it are emptied when it dies.
//
// Main thread only.

#include "Client/Objects/ObjectCollisionBodies.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/World/ObjectRefHolder.h"

#include <angelscript.h>

#include <cstdint>
#include <string>
#include <vector>

class InstancedModel;
class Model;
class ObjectData;
class ObjectLooseOcttreeBranch;
class ObjectManager;

class Object : public ObjectRefHolder
{
public:
  static constexpr float kGravity = 40.0f;
  // Seconds of motion without contact after which the server is asked where the object is.
  static constexpr float kInfoRequestSeconds = 1.0f;
  // A falling object stops on a cube less than this far ahead along its motion.
  static constexpr float kCubeStopDistance = 1.0f;

  // An object of the type, not yet initialised, listed or filed: identity placement, scale 1,
  // radius 1, state 0.
  Object(ObjectManager& manager, uint32_t type);
  // Releases the script object and the calc function, removes the collision bodies and leaves
  // the manager's motion and script lists; last, every reference to it is emptied.
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Readies the object for the world: its instanced model (the model alone where nothing is
  // drawn) and radius, its script object (whose
  // "void Initilize(ObjectRef @)" is called with a reference to it) and a static collision body
  // for every part that collides with the player. A model that cannot be loaded is logged; the
  // object then keeps radius 1 and gets neither a script object nor bodies.
  void Initialize();
  // One step of the motion the server reported: gravity, the cube and terrain checks, an
  // information request after each second of motion without contact, the new position re-filed
  // in the octree and the bodies moved.
  void Calc(float dt);
  // Moves the collision bodies to the placement (each part's matrix first, when scripts set them).
  void UpdateCollisionBodies();
  // Stores a part's matrix, sizing the list to the model's parts (identity for new entries); an
  // index past the parts logs "Invalid mesh index used in SetMeshAnimation script call".
  void SetMeshAnimation(uint32_t part, const Matrix& transform);
  // Script calc functions: the delegate's method runs on the script object every frame while
  // set. A handle that is not a delegate is refused with a log line. Each releases the handle.
  void EnableCalc(AngelScript::asIScriptFunction* function);
  void DisableCalc();
  // The server's update (or an object update) resets the watch for motion without contact.
  void ResetFreeMotion();

  const ObjectData& Type() const;
  Fpt3 Position() const { return mModelView.mPos; }
  ObjectManager& Manager() const { return mManager; }

  // The manager's per-frame flags.
  bool mScriptCalcActive = false;
  bool mListedForScriptCalc = false;
  bool mMotionEnabled = false;
  bool mListedForMotion = false;
  ObjectLooseOcttreeBranch* mBranch = nullptr;

  const uint32_t mObjectType;
  int32_t mID = 0; // the server's id; 0 for objects client scripts place
  Matrix mModelView;
  Fpt3 mSpeed;
  float mScale = 1.0f;
  float mRadius = 1.0f;
  const Model* mModel = nullptr;
  InstancedModel* mInstancedModel = nullptr;
  ObjectCollisionBodies mBodies;
  AngelScript::asIScriptObject* mScriptObject = nullptr;
  uint32_t mState = 0;
  std::vector<Matrix> mPartMatrices; // empty until a script animates a part
  std::string mContextOverride;
  float mFreeMotionTime = 0.0f;
  bool mMovingWithoutContact = false;
  ScriptFunctionHandle mCalcFunction;

private:
  void CreateScriptObject();
  // Casts along the step d; true when a cube or terrain stopped the object (speed, d and height
  // set as it lands).
  bool Land(Fpt3& d);

  ObjectManager& mManager;
};
