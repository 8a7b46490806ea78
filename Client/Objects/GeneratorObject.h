#pragma once
// A world object of class eGenerator: turns fuel into power for the wiring. The server runs it; on the
// client it is a plain object of its own class. Main thread only.

#include "Client/Objects/Object.h"

class GeneratorObject : public Object
{
public:
  using Object::Object;
};
