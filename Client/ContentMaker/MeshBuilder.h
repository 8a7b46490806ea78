#pragma once
// Builds the triangles of a made model from boxes, cylinders and a dome, with a normal and
// texture coordinates per corner and, for a skinned model, the one bone each corner follows. The
// texture coordinates of each shape span the whole texture, or the texture cell last chosen (a
// palette texture gives each part of a model its colour). Writes the mesh as a glTF primitive.

#include "Client/ContentMaker/GltfWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct Vec3
{
  float mX;
  float mY;
  float mZ;
};

class MeshBuilder
{
public:
  // An axis-aligned box round the centre, each face mapped onto the whole texture (cell).
  void AddBox(Vec3 centre, Vec3 size);
  // A closed cylinder along y from the base centre upwards.
  void AddCylinder(Vec3 base, float radius, float height, int sides);
  // The shapes added from now on map their texture coordinates into this part of the texture.
  void SetTextureCell(float u0, float v0, float u1, float v1) { mCell = {u0, v0, u1, v1}; }
  // The shapes added from now on follow this bone (skin joint) alone.
  void SetBone(uint16_t joint) { mJoint = joint; }

  // The mesh as the primitive of a glTF mesh, its data added to the writer; with the corners'
  // joints and weights when `skinned`.
  std::string Primitive(GltfWriter& gltf, bool skinned) const;
  // The mesh as a glTF document of one node and one mesh of that name.
  std::string Document(const std::string& name) const;

private:
  struct Cell
  {
    float mU0, mV0, mU1, mV1;
  };

  uint32_t Corners() const { return uint32_t(mPositions.size() / 3); }
  void AddCorner(Vec3 position, Vec3 normal, float u, float v);
  // Counter-clockwise seen from the side the normal faces; `flip` turns the winding.
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c, bool flip);
  void AddQuad(uint32_t first, bool flip);

  Cell mCell{0, 0, 1, 1};
  uint16_t mJoint = 0;
  std::vector<float> mPositions;
  std::vector<float> mNormals;
  std::vector<float> mUVs;
  std::vector<uint16_t> mJoints;
  std::vector<uint32_t> mIndices;
};
