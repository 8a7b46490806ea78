#include "Shared/Content/ObjectArray.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <string>

namespace
{
// An entry is at least its type and id; an unknown type carries nothing more.
constexpr uint32_t kSmallestRecord = 8;
} // namespace

int ObjectArray::Load(PacketData& packet)
{
  uint32_t count = packet.GetCount(kSmallestRecord);
  if (packet.IsBad())
  {
    LOG_ERROR("Object array record announces more objects than it holds");
    return -1;
  }
  std::vector<std::unique_ptr<UniversalObject>> loaded;
  loaded.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
  {
    int32_t type = packet.GetInt();
    uint32_t id = packet.GetUInt();
    if (packet.IsBad())
    {
      LOG_ERROR("Object array record ends early at entry " + std::to_string(i));
      return -1;
    }
    std::unique_ptr<UniversalObject> object = UniversalObject::Create(type);
    if (!object)
    {
      LOG_WARNING("Object array entry " + std::to_string(i) + " has unknown object type " + std::to_string(type));
      continue;
    }
    object->mTypeID.mID = id;
    if (object->ReadFields(packet) < 0)
      return -1;
    loaded.push_back(std::move(object));
  }
  mObjects = std::move(loaded);
  return 0;
}

int ObjectArray::GetAmmoCount(int ammoType) const
{
  uint32_t total = 0;
  for (const auto& object : mObjects)
  {
    if (object->mTypeID.mType != eAmmo)
      continue;
    auto* ammo = dynamic_cast<const AmmoObject*>(object.get());
    if (ammo && (ammo->mTypeID.mID & 0xFFFFu) == static_cast<uint32_t>(ammoType))
      total += ammo->mCount;
  }
  return static_cast<int>(total);
}

UniversalObject* ObjectArray::GetObjectAt(uint32_t index) const
{
  return index < mObjects.size() ? mObjects[index].get() : nullptr;
}

void ObjectArray::Append(std::unique_ptr<UniversalObject> object)
{
  if (object)
    mObjects.push_back(std::move(object));
}
