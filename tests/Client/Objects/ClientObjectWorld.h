#pragma once
// The client's world objects with what they stand on, for the object tests: a script host with
// the client's object interface, a model cache reading from a temporary program folder, a physics
// world, an optional voxel store, and an object manager whose messages to the server are kept.
// Types: one per object class ("plain", "furnace", "chest", "tree", "generator", "battery"), a
// transparent "crate" and a "rock" whose model's second part does not collide.

#include "Client/Objects/ContainerObject.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/PlayerReference.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Script/ScriptTestSupport.h"
#include "Shared/World/Categories.h"
#include "Shared/World/ObjectRefScript.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Support/VoxelFloor.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class ClientObjectTest : public ScriptTest
{
protected:
  static constexpr float kModelRadius = 0.5f;

  void SetUp() override
  {
    ScriptTest::SetUp();
    PhysicsWorld::InstallAllocator();
    std::filesystem::create_directories(mFolder.Path() / "data/startup/models");
    FileSystem::Initialize(FileSystem::eClient, mFolder.Path().string() + "/");
    mModels = std::make_unique<ModelManager>();
    gModelManager = mModels.get();
    mPhysics = std::make_unique<PhysicsWorld>();
    gPhysicsWorld = mPhysics.get();
    WriteModel("box.tkel", SquareContent());
    WriteModel("rock.tkel", TwoPartContent());
    gCategories = &mCategories;
    RegisterScripts();
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    mObjects->mSend = decltype(mObjects->mSend)::Bind<&ClientObjectTest::Sent>(this);
    AddType("plain", ObjectClass::eNormal);
    AddType("furnace", ObjectClass::eFurnace);
    AddType("chest", ObjectClass::eContainer);
    AddType("tree", ObjectClass::eHarvestable);
    AddType("generator", ObjectClass::eGenerator);
    AddType("battery", ObjectClass::eBattery);
    AddType("crate", ObjectClass::eContainer, "box.tkel", true);
    AddType("rock", ObjectClass::eNormal, "rock.tkel");
  }

  void TearDown() override
  {
    gObjects = nullptr;
    mObjects.reset();
    gCategories = nullptr;
    gVoxelOctree = nullptr;
    mVoxels.reset();
    gPhysicsWorld = nullptr;
    mPhysics.reset();
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
    ScriptTest::TearDown();
  }

  // As the client registers them.
  void RegisterScripts()
  {
    using namespace AngelScript;
    asIScriptEngine* engine = mScripts.Engine();
    ASSERT_EQ(RegisterObjectRefTypes(engine), 0);
    ASSERT_GE(engine->RegisterObjectType("NPC", 0, asOBJ_REF | asOBJ_NOCOUNT), 0);
    ASSERT_EQ(ObjectManager::RegisterScriptInterface(engine), 0);
    ASSERT_GE(engine->RegisterObjectType("Player", 0, asOBJ_REF | asOBJ_NOCOUNT), 0);
    ASSERT_EQ((RegisterObjectRefMembers<Object, NPCBody, PlayerReference>(engine)), 0);
    ASSERT_EQ(Categories::RegisterScriptInterface(engine), 0);
  }

  // A square and, 2 units higher, a second square whose part says it does not collide.
  static ModelFileContent TwoPartContent()
  {
    ModelFileContent content = SquareContent();
    content.mVertices.insert(content.mVertices.end(), {TestVertex(0, 0, 2), TestVertex(1, 0, 2),
                                                       TestVertex(1, 1, 2), TestVertex(0, 1, 2)});
    ModelPart& part = content.mParts.emplace_back(content.mParts[0]);
    part.mIndices = {4, 5, 6, 4, 6, 7};
    part.mExtraData.AddBool("Collision with player", false);
    content.mExtraData.AddBool("Collision with player", true);
    return content;
  }

  void WriteModel(const std::string& file, ModelFileContent content)
  {
    content.mBounds.mRadius = kModelRadius;
    std::ofstream(mFolder.Path() / "data/startup/models" / file, std::ios::binary) << ModelFileBytes(content);
  }

  void AddType(const std::string& name, ObjectClass objectClass, const std::string& model = "box.tkel",
               bool transparent = false)
  {
    auto* type = new ObjectData();
    type->mName = name;
    type->mEditorName = name;
    type->mModelName = "Models\\" + model;
    type->mObjectClass = objectClass;
    type->mTransparentContainer = transparent;
    mObjects->AddObjectData(type);
  }

  uint32_t Type(const std::string& name) const { return mObjects->GetObjectTypeID(name); }

  // A placed object of the type (null when it was refused).
  Object* Place(const std::string& type, Fpt3 position)
  {
    Object* object = mObjects->CreateObject(Type(type));
    if (object == nullptr)
      return nullptr;
    object->mModelView.mPos = position;
    return mObjects->NewObject(object) ? object : nullptr;
  }

  // A voxel store whose ground is solid below z = 0 (world units) over x, y in [-32, 32).
  void MakeGround()
  {
    mMap.mBoundsMin = Fpt3(-512, -512, -512);
    mMap.mBoundsMax = Fpt3(512, 512, 512);
    mVoxels = std::make_unique<VoxelOctree>(&mMap);
    FillVoxelFloor(*mVoxels, 16);
    gVoxelOctree = mVoxels.get();
  }

  void Sent(PacketData message) { mSent.push_back(std::move(message)); }

  // Runs a script function of a module built from the source; 0 when it ran to its end.
  int Run(const std::string& source, const std::string& declaration = "void Main()")
  {
    AngelScript::asIScriptModule* module = BuildText("test", source);
    if (module == nullptr)
      return -2;
    mScripts.Context()->Prepare(module->GetFunctionByDecl(declaration.c_str()));
    return mScripts.Execute(ObjectManager::kScriptSeconds);
  }

  Categories mCategories;
  std::unique_ptr<ModelManager> mModels;
  std::unique_ptr<PhysicsWorld> mPhysics;
  WorldMap mMap;
  std::unique_ptr<VoxelOctree> mVoxels;
  std::unique_ptr<ObjectManager> mObjects;
  std::vector<PacketData> mSent;
};
