#pragma once
// The client's owner of world-object types and placed world objects. Content scripts declare the
// types ("ObjectData") when a game starts; the server tells the manager which objects exist near
// the player, where they are, how they move and when they go (message 11); client scripts may
// place objects of their own. Each frame the manager steps the objects the server reports as
// moving, runs the objects' script calc functions, and picks the objects to draw through the
// loose object octree. Other parts hold ObjectRefs to objects, emptied when an object dies.
//
// Object messages come from the server and are checked before anything changes: counts against
// the bytes, type indices against the types, every number finite and every position within
// reach of the world; a record that fails is skipped, or the rest of the message dropped where
// the records that follow cannot be found, each with a log line.
//
// One global instance (gObjects, "ObjectManager @ gObjects" for scripts), created at start-up
// after the NPC types; destroyed before the physics world (objects take their bodies out of it).
// Main thread only.

#include "Client/Objects/Object.h"
#include "Client/Objects/ObjectLooseOcttreeBranch.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/ObjectData.h"
#include "Shared/World/ObjectTypeList.h"

#include <angelscript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Frustum;

// What the draw selection needs of the camera and the ranges.
struct ObjectView
{
  Fpt3 mCamera;
  Matrix mView;
  Matrix mProjection;
  float mViewingRange = 0.0f; // "Viewing Range"
  float mFloraRange = 0.0f;   // "Viewing Range Flora"
  float mMapRange = 0.0f;     // the range the server streams the map in
};

class ObjectManager
{
public:
  // How long one script call of an object (factory, Initilize, StateChange, calc function) may
  // run when no script around it sets a shorter limit.
  static constexpr double kScriptSeconds = 1.0;
  // Objects the server places may stand at most this far outside the world map's bounds.
  static constexpr float kWorldMargin = 256.0f;
  // Without a world map, the farthest an object may stand from the origin on any axis.
  static constexpr float kFarthestWithoutMap = 1048576.0f;

  // Empty lists and an empty octree. Lends the item code the types' names and scales.
  ObjectManager();
  // Deletes every object, then the types and the octree.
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

  // A new object of the type's class, not yet initialised, listed or filed. Null, with a log
  // line, for an index beyond the types. The manager keeps it: one a script never places is
  // deleted with a log line in the next Calc.
  Object* CreateObject(uint32_t type);
  // Places an object from CreateObject: initialises, lists and files it. A null handle, an object
  // that is not a new one, or one standing where no object can be are refused with a log line
  // (the last is deleted). True when it was placed.
  bool NewObject(Object* object);
  // Null for id 0; else the first listed object with the id.
  Object* FindObject(int32_t id) const;
  // Takes the object with the id out of the octree and the lists and deletes it; an id no object
  // has logs "Could not find object to erase " + id.
  void EraseObject(int32_t id);
  // The server's moving flag: motion on (listed for Calc) or off (it leaves the list next Calc).
  void EnableMotion(Object& object);
  void EnableScriptCalc(Object& object);
  // Called by a dying object: it leaves the motion and script lists.
  void Forget(Object& object);

  // Frame step: moving objects, then the script calc functions; unplaced objects go.
  void Calc(float dt);
  // Frame step: picks the objects to draw this frame (Visible()). Nothing when the streamed map
  // range is below half the viewing range (at most 170); otherwise the objects whose branch
  // passes the frustum (far plane at map range x 1.4 + 44.8), that lie nearer than the map
  // range less 64 (at most the flora range), and whose bounding cube passes the frustum.
  void Render(const ObjectView& view);
  // The objects Render picked, for the model renderer.
  const std::vector<Object*>& Visible() const { return mVisible; }

  // Message 11, positioned after the id byte: reads the sub-type and the message, then applies
  // it. A malformed message leaves the reader bad (the connection logs the drop).
  int ReceiveObjectPacket(PacketData& message);

  // Whether an object may stand at the position (finite and within reach of the world).
  static bool IsPlaceable(Fpt3 position);

  // Registers ObjectData with its enums, "Object", "ContainerObject", "ObjectManager" and
  // gObjects. After "ObjectRef" and "ObjectArray" exist. The first negative result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  uint32_t GetObjectCount() const { return static_cast<uint32_t>(mObjects.size()); }
  const std::vector<std::unique_ptr<Object>>& Objects() const { return mObjects; }
  const std::vector<Object*>& MotionList() const { return mMotion; }
  const std::vector<Object*>& ScriptCalcList() const { return mScriptCalcs; }
  ObjectLooseOcttreeBranch& Root() { return mRoot; }

  // Sends a message to the game server (the information request 17/0).
  Callback<void(PacketData message)> mSend;
  // The first placed cube along a ray from origin in the unit direction: true with the distance
  // to it. Installed by the placed-cube tree; empty, no cube stops an object.
  Callback<bool(Fpt3 origin, Fpt3 direction, float& distance)> mCubeRay;
  // A floating text the server shows (11/3), for the HUD; empty, it is dropped.
  Callback<void(const UserMessages::FloatingTextPacket& text)> mFloatingText;
  // Wires added or replaced (11/4) and removed (11/5), for the client wiring; empty, dropped.
  Callback<void(const ObjectMessages::WirePacket& wire)> mWireAdded;
  Callback<void(int32_t wireID)> mWireRemoved;

private:
  ObjectLooseOcttreeBranch mRoot;
  std::vector<std::unique_ptr<Object>> mObjects;
  std::vector<std::unique_ptr<Object>> mUnplaced;
  std::vector<Object*> mMotion;
  std::vector<Object*> mScriptCalcs;
  ObjectTypeList mTypes;
  std::string mDefaultAmmoObject;
  std::vector<Object*> mVisible;

  std::unique_ptr<Object> TakeUnplaced(Object* object);
  // Initialises, lists and files an object.
  void Place(std::unique_ptr<Object> object);
  void CalcMotion(float dt);
  void RunScriptCalcs(float dt);
  void ReceiveObjectsAdded(PacketData& message);
  void ReceiveObjectsUpdated(PacketData& message);
  void ReceiveObjectsRemoved(PacketData& message);
  void AddFromRecord(ObjectMessages::CreateRecord& record);
  // Applies an update; false when its object is not listed (the rest of the message is dropped).
  bool ApplyUpdate(const ObjectMessages::UpdateRecord& record);
  void ChangeState(Object& object, uint32_t state);
};

extern ObjectManager* gObjects;
