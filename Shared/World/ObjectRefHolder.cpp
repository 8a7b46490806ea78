/*
 * Lets a reference leave the owner's list, or empties all those still listed when the owner dies.
 */
#include "Shared/World/ObjectRefHolder.h"

#include "Shared/World/ObjectRef.h"

#include <algorithm>

ObjectRefHolder::~ObjectRefHolder()
{
  for (ObjectRef* reference : mReferences)
    reference->Forget();
}

void ObjectRefHolder::Unlink(ObjectRef* reference)
{
  auto found = std::find(mReferences.begin(), mReferences.end(), reference);
  if (found == mReferences.end())
    return;
  *found = mReferences.back();
  // Filling the gap with the last entry changes the list's order.
  mReferences.pop_back();
}
