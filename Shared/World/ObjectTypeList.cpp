#include "Shared/World/ObjectTypeList.h"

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
  copy->mEditorName = ToLower(copy->mEditorName);
  copy->mSpawnCategory = ToLower(copy->mSpawnCategory);
  copy->mTypeIndex = static_cast<int32_t>(mTypes.size());
  mTypes.push_back(copy);
  *type = ObjectData();
  type->Release();
}

uint32_t ObjectTypeList::Find(const std::string& name) const
{
  std::string lower = ToLower(name);
  for (size_t i = 0; i < mTypes.size(); ++i)
    if (mTypes[i]->mEditorName == lower)
      return static_cast<uint32_t>(i);
  return kNone;
}
