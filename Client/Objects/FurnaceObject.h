#pragma once
// A world object of class eFurnace: a smelter that turns fuel and ingredients into products. The
// server runs it; on the client it is a plain object of its own class. Main thread only.

#include "Client/Objects/Object.h"

class FurnaceObject : public Object
{
public:
  using Object::Object;
};
