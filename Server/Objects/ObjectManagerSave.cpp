// Section 5 of the world save: the objects.

#include "Server/Objects/ObjectManager.h"

#include "Server/Save/SaveTranslation.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
// The uint32 length of a record.
constexpr uint32_t kLengthBytes = 4;
} // namespace

void ObjectManager::SaveObjects(PacketData& save) const
{
  save.AddInt(static_cast<int32_t>(mObjects.size()));
  PacketData record;
  for (const std::unique_ptr<Object>& object : mObjects)
  {
    record.mData.clear();
    record.mPosition = 0;
    object->WriteSaveRecord(record);
    save.AddBlob(record.mData.data(), record.Size());
  }
}

int ObjectManager::LoadObjects(PacketData& save, const SaveTranslation& translation)
{
  Clear();
  uint32_t count = save.GetCount(kLengthBytes, INT32_MAX);
  if (save.IsBad())
  {
    LOG_ERROR("The objects section announces more objects than it holds");
    return -1;
  }
  LOG_DETAIL("Loading " + std::to_string(count) + " objects");
  mObjects.reserve(mObjects.size() + count);
  for (uint32_t i = 0; i < count; ++i)
  {
    // Each record is read from its own buffer: a record whose class data do not fit its type
    // cannot disturb the records after it.
    PacketData record;
    if (save.GetBlob(record) < 0)
    {
      LOG_ERROR("Object record " + std::to_string(i) + " runs past the end of the objects section");
      return -1;
    }
    LoadObject(record, translation);
  }
  return 0;
}

void ObjectManager::LoadObject(PacketData& record, const SaveTranslation& translation)
{
  ObjectID stored(eWorldObject, record.GetUInt());
  ObjectID type = translation.TranslateID(stored);
  if (record.IsBad() || type.mType != eWorldObject || type.mID >= mTypes.Count())
  {
    std::string name = translation.mItems ? translation.mItems->GetSavedName(stored) : std::to_string(stored.mID);
    LOG_ERROR("Could not load object: '" + name + ", Object type no longer exists");
    return;
  }
  Object* object = CreateObject(type.mID);
  object->mID = record.GetInt();
  object->mHP = record.GetFloat();
  object->mScale = record.GetFloat();
  float matrix[16];
  for (float& value : matrix)
    value = record.GetFloat();
  object->mModelView = Matrix::FromFloats(matrix);
  object->mSpeed = record.GetFpt3();
  object->mState = record.GetUInt();
  // Class data that stop short of the record's end belong to another class.
  if (record.IsBad() || object->ReadClassData(record, translation) < 0 || record.IsBad() || record.Remaining() != 0)
  {
    LOG_ERROR("Saved " + object->Type().mName + " " + std::to_string(object->mID) +
              " is damaged and was not loaded");
    TakeUnpublished(object);
    return;
  }
  if (object->mID == 0)
    LOG_WARNING("Saved " + object->Type().mName + " has no id; it gets a new one");
  NewObject(object);
}
