// Message 11 on the client: objects added, updated and removed, floating texts and wires.

#include "Client/Objects/ContainerObject.h"
#include "Client/Objects/ObjectManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/World/ObjectBasics.h"

#include <cmath>

namespace
{
// Holds rotation and position only; an object's scale is kept apart in mScale.
Matrix Placement(const Quaternion& rotation, Fpt3 position)
{
  Matrix placement = Matrix::FromQuaternion(rotation);
  placement.mPos = position;
  return placement;
}
} // namespace

// The result is 0 in every case, so a caller learns of a malformed message from the reader's
// state. An unknown sub-type is ignored with its bytes left unread.
int ObjectManager::ReceiveObjectPacket(PacketData& message)
{
  using namespace ObjectMessages;
  uint8_t sub = message.GetByte();
  if (message.IsBad())
    return 0;
  switch (sub)
  {
  case eObjectsAdded:
    ReceiveObjectsAdded(message);
    break;
  case eObjectsUpdated:
    ReceiveObjectsUpdated(message);
    break;
  case eObjectsRemoved:
    ReceiveObjectsRemoved(message);
    break;
  case UserMessages::eFloatingText:
  {
    UserMessages::FloatingTextPacket text;
    // The message is decoded before the callback is looked at, so its bytes are consumed even when
    // nobody listens. The callback is called only when IsSet returns 0; the wire cases work the
    // same way.
    if (UserMessages::Decode(message, text) == 0 && mFloatingText.IsSet() == 0)
      mFloatingText(text);
    break;
  }
  case eWireAdded:
  {
    WirePacket wire;
    if (ReadWireAdded(message, wire) == 0 && mWireAdded.IsSet() == 0)
      mWireAdded(wire);
    break;
  }
  case eWireRemoved:
  {
    int32_t wireID = 0;
    if (ReadWireRemoved(message, wireID) == 0 && mWireRemoved.IsSet() == 0)
      mWireRemoved(wireID);
    break;
  }
  default:
    break;
  }
  return 0;
}

// The records before a fault are applied; the connection logs the fault that ends the message.
void ObjectManager::ReceiveObjectsAdded(PacketData& message)
{
  std::vector<ObjectMessages::CreateRecord> records;
  // Tells the reader about a record's type: -1 for an unknown one, 1 for a container whose type is
  // marked transparent, 0 for the others.
  auto contents = [this](int32_t type) {
    const ObjectData* data = type < 0 ? nullptr : mTypes.At(static_cast<uint32_t>(type));
    if (data == nullptr)
      return -1;
    return data->mTransparentContainer && data->mObjectClass == ObjectClass::eContainer ? 1 : 0;
  };
  ObjectMessages::ReadObjectsAdded(message, records, contents);
  for (ObjectMessages::CreateRecord& record : records)
    AddFromRecord(record);
}

void ObjectManager::AddFromRecord(ObjectMessages::CreateRecord& record)
{
  if (!ObjectBasics::IsFinite(record.mRotation) || !IsPlaceable(record.mPosition) || !std::isfinite(record.mScale) ||
      !(record.mScale > 0.0f))
  {
    LOG_WARNING("Skipped object " + std::to_string(record.mID) + ": its placement or scale is out of range");
    return;
  }
  // Goes through CreateObject like a script's object, but is taken out of mUnplaced at once, so
  // the manager does not treat it as one still waiting for NewObject.
  std::unique_ptr<Object> object = TakeUnplaced(CreateObject(static_cast<uint32_t>(record.mType)));
  object->mID = record.mID;
  // These fields are filled before Place because Initialize runs inside it and should find the
  // server's values.
  object->mModelView = Placement(record.mRotation, record.mPosition);
  object->mScale = record.mScale;
  object->mState = record.mState;
  // The contents are swapped out of the record, not copied, which is why the record is not const.
  // An object of another class ignores them.
  if (record.mContents)
    if (auto* container = dynamic_cast<ContainerObject*>(object.get()))
      container->mContents.Swap(*record.mContents);
  // The object already listed stays unchanged, and the new one is deleted on return.
  if (FindObject(record.mID) != nullptr)
  {
    LOG_DETAIL("Double object addition detected " + std::to_string(record.mID));
    return;
  }
  Object& placed = *object;
  Place(std::move(object));
  if (record.mMoving)
    EnableMotion(placed);
}

void ObjectManager::ReceiveObjectsUpdated(PacketData& message)
{
  std::vector<ObjectMessages::UpdateRecord> records;
  // Unlike added objects, a message that fails to read changes nothing here, not even for the
  // records before the fault.
  if (ObjectMessages::ReadObjectsUpdated(message, records) < 0)
    return;
  for (const ObjectMessages::UpdateRecord& record : records)
    if (!ApplyUpdate(record))
      return;
}

bool ObjectManager::ApplyUpdate(const ObjectMessages::UpdateRecord& record)
{
  Object* object = FindObject(record.mID);
  if (object == nullptr)
    return false;
  if (!ObjectBasics::IsFinite(record.mRotation) || !IsPlaceable(record.mPosition) || !ObjectBasics::IsFinite(record.mSpeed))
  {
    LOG_WARNING("Skipped the update of object " + std::to_string(record.mID) + ": its placement or speed is out "
                "of range");
    // True although nothing was applied: the object exists, so the records after this one are
    // still worth applying.
    return true;
  }
  object->mModelView = Placement(record.mRotation, record.mPosition);
  object->mSpeed = record.mSpeed;
  object->ResetFreeMotion();
  // The branch is updated after the matrix, since the octree files the object by its new position.
  if (object->mBranch != nullptr)
    object->mBranch->Update(*object);
  // Runs after the placement and speed are set, so the script's callback already sees the object
  // where the update puts it.
  if (record.mState != object->mState)
    ChangeState(*object, record.mState);
  if (record.mMoving)
    EnableMotion(*object);
  else
    object->mMotionEnabled = false;
  return true;
}

// The script's callback sees the old state in mState and the new one as its argument.
void ObjectManager::ChangeState(Object& object, uint32_t state)
{
  AngelScript::asIScriptFunction* callback = object.Type().mStateChange.Get();
  if (callback != nullptr && object.mScriptObject != nullptr && gScript != nullptr)
  {
    ScriptCall call(*gScript, callback);
    if (call.Ready())
    {
      call.Context()->SetObject(object.mScriptObject);
      call.Context()->SetArgDWord(0, state);
      call.Execute(kScriptSeconds);
    }
  }
  // Stored whether or not a callback ran, so an object without a script object still follows the
  // server's state.
  object.mState = state;
}

void ObjectManager::ReceiveObjectsRemoved(PacketData& message)
{
  std::vector<int32_t> ids;
  if (ObjectMessages::ReadObjectsRemoved(message, ids) < 0)
    return;
  // An unknown id only logs a line in EraseObject; the ids after it are still erased.
  for (int32_t id : ids)
    EraseObject(id);
}
