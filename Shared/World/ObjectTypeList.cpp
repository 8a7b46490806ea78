/*
 * Stores lower-cased copies of the types and looks them up by name or position. Add fixes a type's
 * index for good, since entries are only ever appended.
 */
#include "Shared/World/ObjectTypeList.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

ObjectTypeList::~ObjectTypeList()
{
  for (ObjectData* type : mTypes)
    type->Release();
}

void ObjectTypeList::Add(ObjectData* type)
{
  if (type == nullptr)
    return;
  auto* copy = new ObjectData(*type);
  // Find compares against a lower-cased name, so a stored capital would never match.
  copy->mEditorName = ToLower(copy->mEditorName);
  copy->mSpawnCategory = ToLower(copy->mSpawnCategory);
  // Read before the push, so the first type gets 0.
  copy->mTypeIndex = static_cast<int32_t>(mTypes.size());
  mTypes.push_back(copy);
  *type = ObjectData();
  type->Release();
}

uint32_t ObjectTypeList::Find(const std::string& name) const
{
  std::string lower = ToLower(name);
  // With duplicate names the earliest wins; a later one is reachable only by index.
  for (size_t i = 0; i < mTypes.size(); ++i)
    if (mTypes[i]->mEditorName == lower)
      return static_cast<uint32_t>(i);
  return kNone;
}

uint32_t ObjectTypeList::FindLogged(const std::string& name) const
{
  uint32_t found = Find(name);
  if (found == kNone)
    LOG_ERROR("Could not find object type: " + name);
  return found;
}

const ObjectData* ObjectTypeList::AtLogged(uint32_t index) const
{
  const ObjectData* type = At(index);
  if (type == nullptr)
    LOG_ERROR("No object type " + std::to_string(index) + ": there are " + std::to_string(Count()));
  return type;
}
