/*
 * The object deletes itself when its count reaches zero, so it must live on the heap.
 */
#include "Shared/Script/ScriptRef.h"

void ScriptRef::AddRef()
{
  ++mRefCount;
}

void ScriptRef::Release()
{
  if (--mRefCount == 0)
    delete this;
}
