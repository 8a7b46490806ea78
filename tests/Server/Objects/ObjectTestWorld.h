#pragma once
// A small world for the object tests: a 256-unit map whose voxels are solid below z = 0 (world
// units), an empty cube tree, a model file of radius 0.5 and an object manager with one type per
// object class ("plain", "furnace", "chest", "tree", "generator", "battery"), plus a transparent
// "crate" and a "bigrock" whose model is too large for any child branch.

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/World/ObjectData.h"
#include "Support/LogCapture.h"
#include "Server/Voxels/VoxelTestWorld.h"
#include "Shared/Model/ModelFileBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

// The world itself, for fixtures of their own (start it first, stop it last).
class TestObjectWorld
{
public:
  static constexpr int32_t kMapSize = 256;
  static constexpr float kModelRadius = 0.5f;

  void StartWorld()
  {
    gGameClock = 1000;
    mMap.mBoundsMin = Fpt3(-128, -128, -128);
    mMap.mBoundsMax = Fpt3(128, 128, 128);
    gWorldMap = &mMap;
    ASSERT_EQ(mVoxels.SetWorldSize(kMapSize), 0);
    mVoxels.SetTerrainSource(&mTerrain);
    ASSERT_EQ(mVoxels.UpdateRegion(Ipt3(-128, -128, -8), Ipt3(127, 127, 8)), 0);
    gVoxelTree = &mVoxels;
    gCubeTree = &mCubes;
    std::filesystem::remove_all(mContent);
    std::filesystem::create_directories(mContent / "data/shared/models");
    FileSystem::Initialize(FileSystem::eServer, mContent.string() + "/");
    gModelManager = &mModels;
    WriteModel("box.tkel", kModelRadius);
    WriteModel("big.tkel", 200.0f);
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    AddType("plain", ObjectClass::eNormal);
    AddType("furnace", ObjectClass::eFurnace);
    AddType("chest", ObjectClass::eContainer);
    AddType("tree", ObjectClass::eHarvestable);
    AddType("generator", ObjectClass::eGenerator);
    AddType("battery", ObjectClass::eBattery, [](ObjectData& type) { type.mCapacityFuel = 100.0f; });
    AddType("crate", ObjectClass::eContainer, [](ObjectData& type) { type.mTransparentContainer = true; });
    AddType("bigrock", ObjectClass::eNormal, [&](ObjectData& type) { type.mModelName = Model("big.tkel"); });
  }

  void StopWorld()
  {
    gObjects = nullptr;
    mObjects.reset();
    gModelManager = nullptr;
    FileSystem::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(mContent, ignored);
    gCubeTree = nullptr;
    gVoxelTree = nullptr;
    gWorldMap = nullptr;
  }

  // Models live below the shared data folder, where content names resolve.
  static std::string Model(const std::string& file) { return "Models\\" + file; }

  void WriteModel(const std::string& file, float radius)
  {
    ModelFileContent content = SquareContent();
    content.mBounds.mRadius = radius;
    std::ofstream(mContent / "data/shared/models" / file, std::ios::binary) << ModelFileBytes(content);
  }

  template <class Adjust = void (*)(ObjectData&)>
  uint32_t AddType(const std::string& name, ObjectClass objectClass, Adjust adjust = [](ObjectData&) {})
  {
    auto* type = new ObjectData();
    type->mName = name;
    type->mEditorName = name;
    type->mModelName = Model("box.tkel");
    type->mObjectClass = objectClass;
    type->mHP = 30.0f;
    adjust(*type);
    mObjects->AddObjectData(type);
    return mObjects->GetTypeCount() - 1;
  }
  uint32_t Type(const std::string& name) const { return mObjects->GetObjectTypeID(name); }

  // A published object of the type at the position (null when it was refused).
  Object* Place(const std::string& type, Fpt3 position, Fpt3 speed = Fpt3())
  {
    Object* object = mObjects->CreateObject(Type(type));
    if (object == nullptr)
      return nullptr;
    object->mModelView.mPos = position;
    object->mSpeed = speed;
    return mObjects->NewObject(object) ? object : nullptr;
  }

  // Steps the manager with the game clock running; stops early once nothing moves.
  void Simulate(float seconds, float dt = 0.01f)
  {
    for (float t = 0; t < seconds; t += dt)
    {
      gGameClock += static_cast<int64_t>(dt * 1000.0f);
      mObjects->Calc(dt);
    }
  }

  // The program folder of the models; a folder of its own, so that a fixture with a temporary
  // folder of its test keeps that one whole.
  const std::filesystem::path mContent =
      std::filesystem::path(VOSTREL_TEST_BINARY_DIR) / "tmp" / ("objectworld." + std::to_string(::getpid()));
  WorldMap mMap;
  FlatTerrain mTerrain;
  ServerVoxelOctTree mVoxels;
  CubeOctTree mCubes;
  ModelManager mModels{false};
  std::unique_ptr<ObjectManager> mObjects;
};

class ObjectTestWorld : public testing::Test, protected TestObjectWorld
{
protected:
  void SetUp() override { StartWorld(); }
  void TearDown() override { StopWorld(); }

  LogCapture mLog;
};
