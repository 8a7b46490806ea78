#pragma once
// The 24-byte vertex of boxes, edit previews and water: position and normal.

#include "Shared/Foundation/Fpt3.h"

#include <type_traits>

struct MeshVertex
{
  Fpt3 mPosition;
  Fpt3 mNormal;
};

static_assert(sizeof(MeshVertex) == 24 && std::is_trivially_copyable_v<MeshVertex>);
