#pragma once
// The static buffer pair of 24-byte MeshVertex meshes (boxes, edit previews, water).

#include "Client/Render/MeshVertex.h"
#include "Client/Render/StaticMeshBuffers.h"

using MeshBuffers = StaticMeshBuffers<MeshVertex>;
