#pragma once
// A world object that holds items (class eContainer). The client learns the contents of a
// transparent container from its create record; scripts read them as "ObjectArray mContents".
// Main thread only.

#include "Client/Objects/Object.h"
#include "Shared/Content/ObjectArray.h"

class ContainerObject : public Object
{
public:
  using Object::Object;

  ObjectArray mContents;
};
