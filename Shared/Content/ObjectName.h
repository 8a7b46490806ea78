#pragma once
// Display names of item types, for item lists, tooltips and receipt notices.
// Engine thread only.

#include <cstdint>
#include <string>

#include "Shared/Content/ObjectID.h"

// Weapons, armor and ammunition are named from gWeapons and gArmors. The other kinds' lists
// (materials, products, usable items, world-object types) belong to their own managers, which
// register a lookup here when they are created: it gives the name of the record at an index,
// or null for an index at or beyond its list. Null removes the lookup.
using ObjectNameLookup = const std::string* (*)(uint32_t index);
void SetObjectNameLookup(ObjectType type, ObjectNameLookup lookup);

// The type's display name; for ammunition the type's name, ":" and the sub-type's name.
// "Invalid Object" for a type outside the kinds, an index outside its list or a kind with no lookup.
std::string GetObjectName(ObjectID id);
