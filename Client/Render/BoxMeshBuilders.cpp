/*
 * Writes box geometry as four vertices and six indices per face; corners are not shared between
 * faces, so each face keeps its own flat normal. One function builds a whole box from two corners,
 * the other adds chosen faces of a unit cube to a mesh that may already hold some.
 */
#include "Client/Render/BoxMeshBuilders.h"

#include <array>

namespace
{
// The corner order matters: the cross product of the edges from corner 0 to corners 1 and 2 points
// along the normal. Corners 1 and 2 form the diagonal that both triangles share.
struct CubeFace
{
  std::array<Fpt3, 4> mCorners;
  Fpt3 mNormal;
};

// The unit cube's faces by face bit: corners as offsets from the centre.
constexpr std::array<CubeFace, 6> kCubeFaces{{
  {{{{0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}}}, {1, 0, 0}},
  {{{{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}}}, {0, 1, 0}},
  {{{{0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}}, {0, 0, 1}},
  {{{{-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}}}, {-1, 0, 0}},
  {{{{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}}, {0, -1, 0}},
  {{{{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}}, {0, 0, -1}},
}};
} // namespace

void BuildBoxMesh(Fpt3 minCorner, Fpt3 maxCorner, std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices)
{
  float x0 = minCorner.mX, y0 = minCorner.mY, z0 = minCorner.mZ;
  float x1 = maxCorner.mX, y1 = maxCorner.mY, z1 = maxCorner.mZ;
  const CubeFace faces[6] = {
    {{{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z0}, {x0, y1, z1}}}, {-1, 0, 0}},
    {{{{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z0}, {x1, y1, z1}}}, {1, 0, 0}},
    {{{{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}}, {0, 0, -1}},
    {{{{x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}}}, {0, 0, 1}},
    {{{{x0, y0, z0}, {x1, y0, z0}, {x0, y0, z1}, {x1, y0, z1}}}, {0, -1, 0}},
    {{{{x0, y1, z0}, {x1, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}}, {0, 1, 0}},
  };
  for (uint32_t face = 0; face < 6; ++face)
  {
    for (const Fpt3& corner : faces[face].mCorners)
      vertices.push_back({corner, faces[face].mNormal});
    // Face 2 starts at vertex 8 and gets the triangles 8, 9, 10 and 9, 10, 11.
    uint32_t b = face * 4;
    // The two triangles of a face wind oppositely, as the game's box mesh always has.
    indices.insert(indices.end(), {b, b + 1, b + 2, b + 1, b + 2, b + 3});
  }
}

void AddCubeFaces(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices, Fpt3 centre, uint32_t faceMask)
{
  // Index of the next face's first vertex. Skipped faces do not advance it: with 8 vertices
  // present and a mask of 5, the +x face takes 8 to 11 and the +z face 12 to 15.
  uint32_t m = uint32_t(vertices.size());
  for (uint32_t bit = 0; bit < 6; ++bit)
  {
    if ((faceMask & (1u << bit)) == 0)
      continue;
    for (const Fpt3& corner : kCubeFaces[bit].mCorners)
      vertices.push_back({corner + centre, kCubeFaces[bit].mNormal});
    // The second triangle runs along the diagonal in the opposite direction, which gives both
    // triangles the same winding.
    indices.insert(indices.end(), {m, m + 1, m + 2, m + 2, m + 1, m + 3});
    m += 4;
  }
}
