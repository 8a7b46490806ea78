#pragma once
// What the scripts of both programs see of a live NPC: its model matrix (rows right, up, forward,
// position; the position row is where the NPC stands). The script type "NPC" is registered on
// this class with the property "Matrix mModelView"; each program adds the members of its own
// NPC class to that type. ObjectRefs name NPCs through this class, which empties them when the
// NPC dies.
//
// Scripts hold NPCs as "NPC @" handles, which point at the start of the object, so a program's
// NPC class must derive from NPCBody first: NPCBody has a virtual destructor, which makes it
// the primary base at the start of the object. Engine thread only.

#include "Shared/Foundation/Matrix.h"
#include "Shared/World/ObjectRefHolder.h"

class NPCBody : public ObjectRefHolder
{
public:
  virtual ~NPCBody() = default;

  Matrix mModelView; // identity at construction
};
