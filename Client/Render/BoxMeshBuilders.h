#pragma once
// Geometry of axis-aligned boxes for the selection and preview boxes. Any thread.

#include "Client/Render/MeshVertex.h"

#include <cstdint>
#include <vector>

// Appends the 24 vertices and 36 indices of the box from minCorner to maxCorner, faces in the
// order -x, +x, -z, +z, -y, +y. The indices count from 0: the arrays are meant to be empty.
void BuildBoxMesh(Fpt3 minCorner, Fpt3 maxCorner, std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices);

// Appends the faces of the unit cube around centre whose bits are set in faceMask (bit 0 +x,
// 1 +y, 2 +z, 3 -x, 4 -y, 5 -z), numbered on from the vertices already there.
void AddCubeFaces(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices, Fpt3 centre, uint32_t faceMask);
