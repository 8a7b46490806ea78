/*
 * Saves, loads and guards the item array of a container, whose contents alone make up its class
 * data.
 */
#include "Server/Objects/ContainerObject.h"

#include "Server/Save/SaveTranslation.h"
#include "Shared/World/ObjectData.h"

std::string ContainerObject::PickupRefusal() const
{
  const ObjectData& type = Type();
  if (mContents.GetObjectCount() > 0 && !type.mTransparentContainer && !type.mNonPhysicalContainer)
    return "Empty container first";
  return {};
}

void ContainerObject::WriteClassData(PacketData& record) const
{
  mContents.Save(record);
}

int ContainerObject::ReadClassData(PacketData& record, const SaveTranslation& translation)
{
  if (mContents.Load(record, translation.mItems) < 0)
    return -1;
  // Reached only once the whole array has loaded, so a record that fails to read reserves no ids
  // here.
  mContents.ReserveIDs();
  return 0;
}

const ObjectArray* ContainerObject::VisibleContents() const
{
  return Type().mTransparentContainer ? &mContents : nullptr;
}
