// World objects in the real server: a mod declares a type of every class and places objects from
// its world-generation hook (one type with a script class whose "Initilize" runs inside the
// placing script's call); they fall onto the terrain, and a server stopped, started and stopped
// again with nobody joining writes the same save apart from the time of day.

#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"
#include "Support/TempFolder.h"

#include "Shared/Foundation/Compressor.h"
#include "Shared/Model/ModelFileBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kObjects = R"(
class Lamp
{
  ObjectRef@ mSelf;
  void Initilize(ObjectRef@ self)
  {
    @mSelf = self;
    gScript.Log("lamp " + self.GetObject().mObjectType + " ready");
  }
}

void AddType(const string &in name, ObjectClass objectClass)
{
  ObjectData data;
  data.mName = name;
  data.mEditorName = name;
  data.mModelName = "Models\\box.tkel";
  data.mObjectClass = objectClass;
  if (name == "lamp")
    data.SetObjectClass("objtest", "Lamp");
  gObjects.AddObjectData(data);
}

void Place(const string &in type, float x, float y, float height)
{
  Object@ object = gObjects.CreateObject(gObjects.GetObjectTypeID(type));
  int ground = 0;
  gVoxelTree.FindHighestVoxel(int(x), int(y), ground);
  Matrix place = object.mModelView;
  place.mPos = Fpt3(x, y, ground + height);
  object.mModelView = place;
  object.mScale = 1.5f;
  gObjects.NewObject(object);
}

int PlaceAll()
{
  array<string> types = {"plain", "furnace", "chest", "tree", "generator", "battery", "lamp"};
  for (uint i = 0; i < types.length(); i++)
    Place(types[i], -18.0f + 6.0f * i, 4.0f, 6.0f);
  Place("plain", 100000.0f, 0.0f, 0.0f);
  gScript.Log("placed " + gObjects.GetObjectCount() + " objects");
  return 0;
}

int InstallScript()
{
  AddType("plain", eNormal);
  AddType("furnace", eFurnace);
  AddType("chest", eContainer);
  AddType("tree", eHarvestable);
  AddType("generator", eGenerator);
  AddType("battery", eBattery);
  AddType("lamp", eNormal);
  gScript.AddWorldGenScript(PlaceAll);
  gScript.Log("object types " + gObjects.GetObjectData(6).mName);
  return 0;
}
)";

class ServerObjectsProgramTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // No statistics round (a quarter hour) comes while the test runs.
    mFolder.Write("Server.cfg", "Server Name=Test Server\nPort=0\nFrame Time=10\n");
    ServerTestWorld::Write(mFolder.Path());
    mFolder.Write("data/shared/objtest.ini", "Enabled=true\nDataLocation=mods\\objtest\nDataFilename=objtest.inf\n");
    mFolder.Write("data/shared/mods/objtest/objtest.inf", "Version=1\nGameVersion=1\nModName=objtest\n"
                                                          "ModLongName=Objects\nInstallScript=Objects.as\nWebpage=none\n");
    mFolder.Write("data/shared/mods/objtest/objects.as", kObjects);
    mFolder.Write("data/shared/models/box.tkel", ModelFileBytes(SquareContent()));
  }

  // Runs the server for a while and stops it; its log.
  std::string RunFor(std::chrono::milliseconds time, const std::string& first)
  {
    ServerProcess server(mFolder.Path(), {}, {"VOSTREL_TEST_LOCAL_TIME=01:02:03"});
    EXPECT_TRUE(server.WaitForLog(first)) << server.Log();
    std::this_thread::sleep_for(time);
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(), 0);
    return server.Log();
  }

  std::vector<uint8_t> Image() const
  {
    std::ifstream in(mFolder.Path() / "data/private/Default Map.dat", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> image;
    EXPECT_EQ(ZlibInflate(file.data(), file.size(), image, size_t(1) << 28), 0);
    return image;
  }

  TempFolder mFolder;
};
} // namespace

TEST_F(ServerObjectsProgramTest, ScriptPlacedObjectsSettleAndASecondRunSavesTheSame)
{
  std::string first = RunFor(std::chrono::milliseconds(1500), "placed 7 objects");
  EXPECT_NE(first.find("Script: object types lamp"), std::string::npos) << first;
  EXPECT_NE(first.find("Script: lamp 6 ready"), std::string::npos) << first;
  EXPECT_NE(first.find("Refused a new plain at (100000"), std::string::npos) << first;
  std::vector<uint8_t> settled = Image();

  std::string second = RunFor(std::chrono::milliseconds(500), "World loaded from");
  EXPECT_NE(second.find("Loading 7 objects"), std::string::npos) << second;
  EXPECT_NE(second.find("Script: lamp 6 ready"), std::string::npos) << second;
  std::vector<uint8_t> again = Image();

  ASSERT_EQ(settled.size(), again.size());
  std::vector<size_t> differences;
  for (size_t i = 0; i < settled.size(); ++i)
    if (settled[i] != again[i])
      differences.push_back(i);
  // Only the time of day (4 bytes at the start of the world-map section) moves on.
  ASSERT_LE(differences.size(), 4u);
  if (!differences.empty())
  {
    EXPECT_LT(differences.back() - differences.front(), 4u);
  }
}
