#include "Client/ContentMaker/StaticModelMaker.h"

#include "Client/ContentMaker/ContentFile.h"
#include "Client/ContentMaker/GltfWriter.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

struct Vec3
{
  float mX;
  float mY;
  float mZ;
};

// Triangles with a normal and texture coordinates per corner.
class MeshBuilder
{
public:
  // An axis-aligned box round the centre, each face mapped onto the whole texture.
  void AddBox(Vec3 centre, Vec3 size)
  {
    const Vec3 half{size.mX / 2, size.mY / 2, size.mZ / 2};
    // Per face: the normal's axis and sign; the face spans the two other axes.
    for (int axis = 0; axis < 3; ++axis)
      for (float sign : {-1.0f, 1.0f})
      {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        float normal[3] = {0, 0, 0};
        normal[axis] = sign;
        const uint32_t first = Corners();
        for (int corner = 0; corner < 4; ++corner)
        {
          const float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
          const float sv = corner >= 2 ? 1.0f : -1.0f;
          float offset[3] = {0, 0, 0};
          offset[axis] = sign;
          offset[u] = su;
          offset[v] = sv;
          AddCorner({centre.mX + offset[0] * half.mX, centre.mY + offset[1] * half.mY, centre.mZ + offset[2] * half.mZ},
                    {normal[0], normal[1], normal[2]}, (su + 1) / 2, (1 - sv) / 2);
        }
        AddQuad(first, sign > 0);
      }
  }

  // A closed cylinder along y from the base centre upwards.
  void AddCylinder(Vec3 base, float radius, float height, int sides)
  {
    for (int side = 0; side < sides; ++side)
    {
      const float a0 = kTwoPi * float(side) / float(sides), a1 = kTwoPi * float(side + 1) / float(sides);
      const uint32_t first = Corners();
      for (int corner = 0; corner < 4; ++corner)
      {
        const float angle = (corner == 1 || corner == 2) ? a1 : a0;
        const float up = corner >= 2 ? height : 0.0f;
        AddCorner({base.mX + std::cos(angle) * radius, base.mY + up, base.mZ + std::sin(angle) * radius},
                  {std::cos(angle), 0, std::sin(angle)}, angle / kTwoPi, corner >= 2 ? 0.0f : 1.0f);
      }
      AddQuad(first, false);
      for (float cap : {0.0f, height})
      {
        const float facing = cap > 0 ? 1.0f : -1.0f;
        const uint32_t centre = Corners();
        AddCorner({base.mX, base.mY + cap, base.mZ}, {0, facing, 0}, 0.5f, 0.5f);
        AddCorner({base.mX + std::cos(a0) * radius, base.mY + cap, base.mZ + std::sin(a0) * radius}, {0, facing, 0},
                  0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0));
        AddCorner({base.mX + std::cos(a1) * radius, base.mY + cap, base.mZ + std::sin(a1) * radius}, {0, facing, 0},
                  0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
        AddTriangle(centre, centre + 1, centre + 2, cap > 0);
      }
    }
  }

  // The upper half of a sphere round the origin, its faces turned inwards, the texture's v
  // running from the horizon (1) to the top (0).
  void AddDome(float radius, int rings, int segments)
  {
    const uint32_t first = Corners();
    for (int ring = 0; ring <= rings; ++ring)
      for (int segment = 0; segment <= segments; ++segment)
      {
        const float elevation = float(ring) / float(rings) * std::numbers::pi_v<float> / 2;
        const float around = kTwoPi * float(segment) / float(segments);
        const Vec3 direction{std::cos(elevation) * std::cos(around), std::sin(elevation),
                             std::cos(elevation) * std::sin(around)};
        AddCorner({direction.mX * radius, direction.mY * radius, direction.mZ * radius},
                  {-direction.mX, -direction.mY, -direction.mZ}, float(segment) / float(segments),
                  1.0f - float(ring) / float(rings));
      }
    const uint32_t row = uint32_t(segments + 1);
    for (uint32_t ring = 0; ring < uint32_t(rings); ++ring)
      for (uint32_t segment = 0; segment < uint32_t(segments); ++segment)
      {
        const uint32_t corner = first + ring * row + segment;
        AddTriangle(corner, corner + row, corner + 1, false);
        AddTriangle(corner + 1, corner + row, corner + row + 1, false);
      }
  }

  // The mesh as a glTF document of one node and one mesh of that name.
  std::string Document(const std::string& name) const
  {
    GltfWriter gltf;
    const int positions = gltf.AddFloats(mPositions, "VEC3");
    const int normals = gltf.AddFloats(mNormals, "VEC3");
    const int uvs = gltf.AddFloats(mUVs, "VEC2");
    const int indices = gltf.AddIndices(mIndices);
    return gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"" + name +
                         "\",\"mesh\":0}],\"meshes\":[{\"name\":\"" + name +
                         "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(positions) +
                         ",\"NORMAL\":" + std::to_string(normals) + ",\"TEXCOORD_0\":" + std::to_string(uvs) +
                         "},\"indices\":" + std::to_string(indices) + "}]}]");
  }

private:
  uint32_t Corners() const { return uint32_t(mPositions.size() / 3); }

  void AddCorner(Vec3 position, Vec3 normal, float u, float v)
  {
    mPositions.insert(mPositions.end(), {position.mX, position.mY, position.mZ});
    mNormals.insert(mNormals.end(), {normal.mX, normal.mY, normal.mZ});
    mUVs.insert(mUVs.end(), {u, v});
  }

  // Counter-clockwise seen from the side the normal faces; `flip` turns the winding.
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c, bool flip)
  {
    if (flip)
      mIndices.insert(mIndices.end(), {a, c, b});
    else
      mIndices.insert(mIndices.end(), {a, b, c});
  }

  void AddQuad(uint32_t first, bool flip)
  {
    AddTriangle(first, first + 1, first + 2, flip);
    AddTriangle(first, first + 2, first + 3, flip);
  }

  std::vector<float> mPositions;
  std::vector<float> mNormals;
  std::vector<float> mUVs;
  std::vector<uint32_t> mIndices;
};

MeshBuilder Bullet()
{
  MeshBuilder mesh;
  mesh.AddCylinder({0, 0, 0}, 0.05f, 0.25f, 8);
  return mesh;
}

MeshBuilder Skydome()
{
  MeshBuilder mesh;
  mesh.AddDome(900.0f, 12, 32);
  return mesh;
}

MeshBuilder Pistol()
{
  MeshBuilder mesh;
  mesh.AddBox({-6, 16, 0}, {22, 4, 3});  // slide, along -x towards the muzzle
  mesh.AddBox({3, 8, 0}, {4, 12, 3});    // grip
  mesh.AddBox({-2, 12, 0}, {4, 2, 1});   // trigger guard
  return mesh;
}

MeshBuilder Knife()
{
  MeshBuilder mesh;
  mesh.AddBox({-10, 0, 0}, {18, 3, 0.4f}); // blade
  mesh.AddBox({4, 0, 0}, {10, 2.5f, 2});   // handle
  mesh.AddBox({-1, 0, 0}, {1, 5, 2.4f});   // guard
  return mesh;
}

MeshBuilder Crate()
{
  MeshBuilder mesh;
  mesh.AddBox({0, 1, 0}, {2, 2, 2});
  return mesh;
}

MeshBuilder Furnace()
{
  MeshBuilder mesh;
  mesh.AddBox({0, 1.5f, 0}, {3, 3, 3});
  mesh.AddCylinder({0.8f, 3, 0.8f}, 0.35f, 2, 10); // chimney
  return mesh;
}

MeshBuilder Generator()
{
  MeshBuilder mesh;
  mesh.AddBox({0, 0.75f, 0}, {3, 1.5f, 2});
  mesh.AddCylinder({-0.6f, 1.5f, 0}, 0.5f, 0.4f, 12); // tank cap
  return mesh;
}

MeshBuilder Battery()
{
  MeshBuilder mesh;
  mesh.AddBox({0, 0.6f, 0}, {1.2f, 1.2f, 0.8f});
  mesh.AddCylinder({-0.3f, 1.2f, 0}, 0.1f, 0.15f, 8); // terminals
  mesh.AddCylinder({0.3f, 1.2f, 0}, 0.1f, 0.15f, 8);
  return mesh;
}

MeshBuilder Lamp()
{
  MeshBuilder mesh;
  mesh.AddCylinder({0, 0, 0}, 0.5f, 0.2f, 12);   // foot
  mesh.AddCylinder({0, 0.2f, 0}, 0.1f, 3.5f, 8); // pole
  mesh.AddBox({0, 3.9f, 0}, {0.8f, 0.4f, 0.8f}); // head
  return mesh;
}

struct Source
{
  const char* mName;
  MeshBuilder (*mMake)();
};

constexpr Source kSources[] = {
  {"Battery", Battery}, {"Bullet", Bullet}, {"Crate", Crate}, {"Furnace", Furnace}, {"Generator", Generator},
  {"Knife", Knife},     {"Lamp", Lamp},     {"Pistol", Pistol}, {"Skydome", Skydome},
};

std::vector<uint8_t> Bytes(const std::string& text)
{
  return {text.begin(), text.end()};
}
} // namespace

int StaticModelMaker::WriteAll(const std::string& folder)
{
  for (const Source& source : kSources)
    if (!WriteContentFile(folder + source.mName + ".gltf", Bytes(source.mMake().Document(source.mName))))
      return -1;
  return 0;
}
