/*
 * Owns one count on each element, given back when Validate drops the element or the array is
 * destroyed.
 */
#include "Shared/World/ObjectRefArray.h"

ObjectRefArray::~ObjectRefArray()
{
  for (ObjectRef* element : mElements)
    element->Release();
}

ObjectRef* ObjectRefArray::GetObjectRef(uint32_t index)
{
  if (index >= mElements.size())
    return nullptr;
  // This count belongs to the caller, so a later Validate cannot free an element still in use.
  mElements[index]->AddRef();
  return mElements[index];
}

void ObjectRefArray::Add(ObjectRef::Kind kind, ObjectRefHolder* target)
{
  if (target == nullptr)
    return;
  auto* element = new ObjectRef();
  element->Set(kind, target);
  mElements.push_back(element);
}

uint32_t ObjectRefArray::Validate()
{
  size_t i = 0;
  while (i < mElements.size())
  {
    if (mElements[i]->GetTarget() != nullptr)
    {
      ++i;
      continue;
    }
    mElements[i]->Release();
    // The index stays put because the element moved in is still unchecked: with A live and B, C
    // dead, C replaces B and is then dropped itself.
    mElements[i] = mElements.back();
    mElements.pop_back();
  }
  return GetCount();
}
