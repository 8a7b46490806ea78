/*
 * Builds ten simple models out of boxes and cylinders and writes each one as a glTF file. Every
 * builder returns a new MeshBuilder and shares nothing with the others, so one shape can change
 * alone. The table pairs builders with names, and WriteAll walks it in order, turning each mesh
 * into document text, then bytes, then a file.
 */
#include "Client/ContentMaker/StaticModelMaker.h"

#include "Client/ContentMaker/ContentFile.h"
#include "Client/ContentMaker/MeshBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
MeshBuilder Bullet()
{
  MeshBuilder mesh;
  mesh.AddCylinder({0, 0, 0}, 0.05f, 0.25f, 8);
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

MeshBuilder Pickaxe()
{
  MeshBuilder mesh;
  mesh.AddBox({-8, 0, 0}, {44, 3, 3});     // handle, the grip at +x
  mesh.AddBox({-28, 0, 0}, {5, 34, 3.5f}); // head
  // Each point spans 16 to 20 in y, away from the middle, while the head ends at 17, so they
  // overlap by one unit and leave no gap.
  mesh.AddBox({-28, 18, 0}, {3, 4, 2});    // points
  mesh.AddBox({-28, -18, 0}, {3, 4, 2});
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
  // The heights stack: the foot ends at 0.2 where the pole starts, the pole ends at 3.7, and the
  // head, placed by its centre, spans 3.7 to 4.1.
  mesh.AddCylinder({0, 0.2f, 0}, 0.1f, 3.5f, 8); // pole
  mesh.AddBox({0, 3.9f, 0}, {0.8f, 0.4f, 0.8f}); // head
  return mesh;
}

// A trader's stall: a counter under a roof on four posts.
MeshBuilder Stall()
{
  MeshBuilder mesh;
  mesh.AddBox({0, 0.6f, 0.4f}, {3, 1.2f, 0.8f});
  for (float x : {-1.4f, 1.4f})
    for (float z : {-0.9f, 0.9f})
      mesh.AddCylinder({x, 0, z}, 0.08f, 3, 8);
  // The roof spans 2.975 to 3.125 in y, so the post tops at 3 end just inside it.
  mesh.AddBox({0, 3.05f, 0}, {3.6f, 0.15f, 2.4f});
  return mesh;
}

struct Source
{
  const char* mName;
  MeshBuilder (*mMake)();
};

constexpr Source kSources[] = {
  {"Battery", Battery}, {"Bullet", Bullet}, {"Crate", Crate}, {"Furnace", Furnace}, {"Generator", Generator},
  {"Knife", Knife},     {"Lamp", Lamp},     {"Pickaxe", Pickaxe}, {"Pistol", Pistol}, {"Stall", Stall},
};

std::vector<uint8_t> Bytes(const std::string& text)
{
  return {text.begin(), text.end()};
}
} // namespace

int StaticModelMaker::WriteAll(const std::string& folder)
{
  // The first failed write ends the loop: models earlier in the table are already written, later
  // ones are not attempted.
  for (const Source& source : kSources)
    if (!WriteContentFile(folder + source.mName + ".gltf", Bytes(source.mMake().Document(source.mName))))
      return -1;
  return 0;
}
