/*
 * Collects corners and triangle indices shape by shape and turns them into glTF JSON. The Add
 * methods for shapes push corners through AddCorner, which stamps them with the current texture
 * cell and bone, and then index them through AddTriangle and AddQuad. Primitive hands the
 * collected arrays to a GltfWriter without changing the mesh, and Document wraps one such
 * primitive into a whole file.
 */
#include "Client/ContentMaker/MeshBuilder.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
} // namespace

void MeshBuilder::AddBox(Vec3 centre, Vec3 size)
{
  const Vec3 half{size.mX / 2, size.mY / 2, size.mZ / 2};
  // Per face: the normal's axis and sign; the face spans the two other axes.
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {-1.0f, 1.0f})
    {
      // Taking the other axes in cyclic order makes u cross v point along +axis, which the winding
      // below relies on: for axis 1, u is 2 and v is 0.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      float normal[3] = {0, 0, 0};
      normal[axis] = sign;
      // Read before the corners are added, since it is the index the first of them will get. Each
      // face has its own four corners because a shared one could hold only one normal.
      const uint32_t first = Corners();
      for (int corner = 0; corner < 4; ++corner)
      {
        const float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
        const float sv = corner >= 2 ? 1.0f : -1.0f;
        float offset[3] = {0, 0, 0};
        offset[axis] = sign;
        offset[u] = su;
        offset[v] = sv;
        // Texture v grows downwards in glTF, so the corner with sv = 1 gets v = 0.
        AddCorner({centre.mX + offset[0] * half.mX, centre.mY + offset[1] * half.mY, centre.mZ + offset[2] * half.mZ},
                  {normal[0], normal[1], normal[2]}, (su + 1) / 2, (1 - sv) / 2);
      }
      // The corners run counter-clockwise seen from +axis: a face towards -axis turns them.
      AddQuad(first, sign < 0);
    }
}

void MeshBuilder::AddCylinder(Vec3 base, float radius, float height, int sides)
{
  for (int side = 0; side < sides; ++side)
  {
    // The last side's a1 stays at a full turn instead of wrapping to 0, so its u runs up to 1 and
    // not back across the texture.
    const float a0 = kTwoPi * float(side) / float(sides), a1 = kTwoPi * float(side + 1) / float(sides);
    const uint32_t first = Corners();
    for (int corner = 0; corner < 4; ++corner)
    {
      const float angle = (corner == 1 || corner == 2) ? a1 : a0;
      const float up = corner >= 2 ? height : 0.0f;
      AddCorner({base.mX + std::cos(angle) * radius, base.mY + up, base.mZ + std::sin(angle) * radius},
                {std::cos(angle), 0, std::sin(angle)}, angle / kTwoPi, corner >= 2 ? 0.0f : 1.0f);
    }
    // The corners run counter-clockwise seen from the axis: the outside turns them.
    AddQuad(first, true);
    for (float cap : {0.0f, height})
    {
      // Tells the top cap from the bottom one by its height, so the height must be above 0;
      // otherwise both caps would face down.
      const float facing = cap > 0 ? 1.0f : -1.0f;
      const uint32_t centre = Corners();
      AddCorner({base.mX, base.mY + cap, base.mZ}, {0, facing, 0}, 0.5f, 0.5f);
      AddCorner({base.mX + std::cos(a0) * radius, base.mY + cap, base.mZ + std::sin(a0) * radius}, {0, facing, 0},
                0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0));
      AddCorner({base.mX + std::cos(a1) * radius, base.mY + cap, base.mZ + std::sin(a1) * radius}, {0, facing, 0},
                0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
      // Centre, a0, a1 runs counter-clockwise seen from below, so only the top cap is flipped.
      AddTriangle(centre, centre + 1, centre + 2, cap > 0);
    }
  }
}

std::string MeshBuilder::Primitive(GltfWriter& gltf, bool skinned) const
{
  // Each accessor index is put straight behind the attribute it belongs to, so the JSON holds
  // whatever order the Add calls run in.
  std::string attributes = "\"POSITION\":" + std::to_string(gltf.AddFloats(mPositions, "VEC3")) +
                           ",\"NORMAL\":" + std::to_string(gltf.AddFloats(mNormals, "VEC3")) +
                           ",\"TEXCOORD_0\":" + std::to_string(gltf.AddFloats(mUVs, "VEC2"));
  if (skinned)
  {
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    for (uint16_t joint : mJoints)
    {
      // glTF wants four joints and weights per vertex: a corner on bone 3 becomes joints 3, 0, 0,
      // 0 with weights 1, 0, 0, 0.
      joints.insert(joints.end(), {joint, 0, 0, 0});
      weights.insert(weights.end(), {1, 0, 0, 0});
    }
    attributes += ",\"JOINTS_0\":" + std::to_string(gltf.AddJoints(joints)) +
                  ",\"WEIGHTS_0\":" + std::to_string(gltf.AddFloats(weights, "VEC4"));
  }
  return "{\"attributes\":{" + attributes + "},\"indices\":" + std::to_string(gltf.AddIndices(mIndices)) + "}";
}

std::string MeshBuilder::Document(const std::string& name) const
{
  GltfWriter gltf;
  // Must come before gltf.Document, which writes out only the data added so far.
  const std::string primitive = Primitive(gltf, false);
  return gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"" + name +
                       "\",\"mesh\":0}],\"meshes\":[{\"name\":\"" + name + "\",\"primitives\":[" + primitive + "]}]");
}

void MeshBuilder::AddCorner(Vec3 position, Vec3 normal, float u, float v)
{
  mPositions.insert(mPositions.end(), {position.mX, position.mY, position.mZ});
  mNormals.insert(mNormals.end(), {normal.mX, normal.mY, normal.mZ});
  // Maps 0 to 1 into the cell: u = 0.5 in a cell from 0.25 to 0.5 gives 0.375. The four arrays
  // grow together, one entry group per corner, so an index fits them all.
  mUVs.insert(mUVs.end(), {mCell.mU0 + u * (mCell.mU1 - mCell.mU0), mCell.mV0 + v * (mCell.mV1 - mCell.mV0)});
  mJoints.push_back(mJoint);
}

void MeshBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c, bool flip)
{
  if (flip)
    mIndices.insert(mIndices.end(), {a, c, b});
  else
    mIndices.insert(mIndices.end(), {a, b, c});
}

void MeshBuilder::AddQuad(uint32_t first, bool flip)
{
  AddTriangle(first, first + 1, first + 2, flip);
  AddTriangle(first, first + 2, first + 3, flip);
}
