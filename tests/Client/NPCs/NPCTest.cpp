// NPCs between the server's states: interpolation, the heading blend, the ground ray, the
// animation chosen from the speed, the gore script, and NPCs whose model did not load.
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/World/PhysicsWorld.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Script/ScriptTestSupport.h"

#include <btBulletDynamicsCommon.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
// Runs client NPCs against a real physics world, a model file written to a temporary folder and
// three NPC types, without a server. The fixture points the game's globals at its own members, so
// SetUp builds what later steps look up and TearDown takes it apart in roughly the reverse order.
// A test spawns an NPC from one snapshot, may feed it more, advances it with Calc or Interpolate,
// and reads the resulting position, heading, pitch or animation. Clocks are in milliseconds, while
// the frame time passed to Calc is in seconds.
class NPCTest : public ScriptTest
{
protected:
  // A flat floor whose top is at z = 0.
  static constexpr float kFloorTop = 0.0f;

  void SetUp() override
  {
    ScriptTest::SetUp();
    gScript = &mScripts;
    PhysicsWorld::InstallAllocator();
    // The folder must exist before WriteAnimatedModel runs, because an ofstream does not create
    // directories.
    std::filesystem::create_directories(mFolder.Path() / "data/startup/models");
    FileSystem::Initialize(FileSystem::eClient, mFolder.Path().string() + "/");
    mModels = std::make_unique<ModelManager>(false);
    gModelManager = mModels.get();
    mPhysics = std::make_unique<PhysicsWorld>();
    gPhysicsWorld = mPhysics.get();
    AddFloor();
    WriteAnimatedModel("wolf.tkel");
    gNPCs = &mTypes;
    // The order of these calls gives the type indices that the tests pass to Spawn: 0 wolf, 1
    // ghost, 2 deer. No file is written for the ghost, so its NPCs have no model. The wolf file
    // lies in "models" but is asked for as "Models\\", so the lookup has to bridge the case and
    // the backslash.
    AddType("wolf", "Models\\wolf.tkel", false);
    AddType("ghost", "missing.tkel", false);
    AddType("deer", "Models\\wolf.tkel", true);
    gLocalPlayer = &mPlayer;
    gClientNPCs = &mNPCs;
  }

  void TearDown() override
  {
    // The NPCs go first, while the types, models and physics world they were set up with still
    // exist.
    mNPCs.mNPCs.clear();
    gClientNPCs = nullptr;
    gLocalPlayer = nullptr;
    gNPCs = nullptr;
    // The world keeps a plain pointer to the body, so the body is taken out before the world is
    // destroyed.
    mPhysics->World().removeRigidBody(mFloor.get());
    gPhysicsWorld = nullptr;
    mPhysics.reset();
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
    gScript = nullptr;
    ScriptTest::TearDown();
  }

  void AddFloor()
  {
    // Bullet takes half extents, so the box is 2 units thick; with its centre at z = -1 its top
    // lies at 0. The mass of 0 below makes the body static.
    mFloorShape = std::make_unique<btBoxShape>(btVector3(1000, 1000, 1));
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, mFloorShape.get());
    info.m_startWorldTransform.setOrigin(btVector3(0, 0, kFloorTop - 1));
    mFloor = std::make_unique<btRigidBody>(info);
    mPhysics->World().addRigidBody(mFloor.get(), PhysicsWorld::eWorldGroup, -1);
  }

  void WriteAnimatedModel(const std::string& file)
  {
    ModelFileContent content = SquareContent();
    content.mBones.emplace_back().mName = "Root";
    content.mWeights = {{{0, 1.0f}}, {{0, 1.0f}}, {{0, 1.0f}}, {{0, 1.0f}}};
    // The animations differ only in name and their two keys hold the same pose, so tests can tell
    // which one was chosen but nothing moves.
    for (const char* name : {"Idle", "Walk", "Run", "Die"})
    {
      ModelAnimation& animation = content.mAnimations.emplace_back();
      animation.mName = name;
      animation.mBoneMatrices.resize(1);
      for (float time : {0.0f, 1.0f})
      {
        AnimationKey& key = animation.mKeys.emplace_back();
        key.mTime = time;
        key.mBoneKeys = {TestBoneKey(Quaternion(), Fpt3())};
      }
    }
    std::ofstream(mFolder.Path() / "data/startup/models" / file, std::ios::binary) << ModelFileBytes(content);
  }

  void AddType(const std::string& name, const std::string& model, bool quadruped)
  {
    auto* type = new NPCData();
    type->mEditorName = name;
    type->mModelName = model;
    type->mQuadruped = quadruped;
    type->mSpeed = 40.0f;
    mTypes.AddNPC(type);
  }

  // An NPC of the type standing at the position since clock 0.
  NPC& Spawn(uint32_t type, Fpt3 position, Fpt3 velocity = Fpt3(), int32_t id = 1)
  {
    auto npc = std::make_unique<NPC>();
    npc->mID = id;
    npc->Initialize(type);
    NPCSnapshot snapshot{0, position, velocity, 0.0f};
    npc->ReceiveUpdate(snapshot, 0);
    npc->SetInitialState(snapshot, 1.0f, true);
    // The manager owns the NPC from here on, and the returned reference lasts only until the NPC
    // is removed.
    return mNPCs.AddNPC(std::move(npc));
  }

  std::string CurrentAnimation(const NPC& npc) const
  {
    // A negative index means that no animation is playing, as for an NPC without a model; the
    // model is not touched then.
    int32_t index = npc.mDeformer.mCurrent.mAnimation;
    return index < 0 ? "" : npc.mModel->mAnimations[size_t(index)].mName;
  }

  std::unique_ptr<ModelManager> mModels;
  std::unique_ptr<PhysicsWorld> mPhysics;
  std::unique_ptr<btBoxShape> mFloorShape;
  // Declared after the shape it points to, so it is destroyed before it.
  std::unique_ptr<btRigidBody> mFloor;
  NPCManager mTypes;
  LocalPlayer mPlayer;
  ClientNPCManager mNPCs;
};

struct SpeedCase
{
  float mSpeed;
  int32_t mState;
  const char* mAnimation;
};

class NPCSpeedTest : public NPCTest, public testing::WithParamInterface<SpeedCase>
{
};

TEST_P(NPCSpeedTest, SpeedChoosesTheAnimation)
{
  // One unit above the floor and moving along x, so the speed is exactly the case's value. The
  // cases 23.9 and 24 pin the limit, 0.6 of the type's 40, as belonging to running.
  NPC& npc = Spawn(0, Fpt3(0, 0, 1), Fpt3(GetParam().mSpeed, 0, 0));
  ASSERT_NE(npc.mModel, nullptr) << LogText();
  npc.Calc(0.016f, 0);
  EXPECT_EQ(npc.mAnimationState, GetParam().mState);
  EXPECT_EQ(CurrentAnimation(npc), GetParam().mAnimation);
}

// Type speed 40 at scale 1: running from 24.
INSTANTIATE_TEST_SUITE_P(Speeds, NPCSpeedTest,
                         testing::Values(SpeedCase{0.5f, NPC::eIdle, "Idle"}, SpeedCase{10.0f, NPC::eWalking, "Walk"},
                                         SpeedCase{23.9f, NPC::eWalking, "Walk"}, SpeedCase{24.0f, NPC::eRunning, "Run"}));

TEST_F(NPCTest, StandsOnTheGroundBelowItsTarget)
{
  NPC& npc = Spawn(0, Fpt3(5, 5, 1.5f));
  npc.Calc(0.016f, 0);
  EXPECT_NEAR(npc.DisplayedPosition().mZ, kFloorTop, 1e-3f);
  // The second NPC needs its own id, since Spawn gives 1 by default.
  NPC& high = Spawn(0, Fpt3(5, 5, 50), Fpt3(), 2);
  high.Calc(0.016f, 0);
  EXPECT_NEAR(high.DisplayedPosition().mZ, 50.0f, 1e-3f) << "the ray reaches 4 units below the feet only";
}

TEST_F(NPCTest, InterpolatesBetweenSnapshotsAtTheRenderTime)
{
  // At height 100 the floor is beyond the ground ray, so the height plays no part.
  NPC& npc = Spawn(1, Fpt3(0, 0, 100));
  npc.ReceiveUpdate({100, Fpt3(10, 0, 100), Fpt3(), 0.0f}, 0);
  // Halfway between clocks 0 and 100, so x is 10 * 50 / 100 = 5.
  npc.Interpolate(50);
  EXPECT_NEAR(npc.mTargetPosition.mX, 5.0f, 1e-4f);
  // Past the newest snapshot the older one is dropped, and with zero velocity the target stays at
  // x = 10.
  npc.Interpolate(150);
  EXPECT_EQ(npc.mSnapshots.size(), 1u);
  EXPECT_NEAR(npc.mTargetPosition.mX, 10.0f, 1e-4f);
}

TEST_F(NPCTest, WithoutAModelItIsStillPlaced)
{
  NPC& npc = Spawn(1, Fpt3(0, 0, 100), Fpt3(10, 0, 0));
  EXPECT_EQ(npc.mModel, nullptr);
  // With a single snapshot the position is carried on by its velocity: 10 units per second over
  // 100 ms gives x = 1. The same speed would make a wolf walk, but without a model the state stays
  // idle.
  npc.Calc(0.1f, 100);
  EXPECT_NEAR(npc.DisplayedPosition().mX, 1.0f, 1e-3f);
  EXPECT_EQ(npc.mAnimationState, NPC::eIdle);
}

TEST_F(NPCTest, HeadingBlendsOverATenthOfASecond)
{
  NPC& npc = Spawn(1, Fpt3(0, 0, 100));
  npc.ReceiveUpdate({0, Fpt3(1, 0, 100), Fpt3(), 1.0f}, 0);
  // Half of the tenth of a second gives half of the turn from 0 to 1. The next step brings the
  // total to 0.11 s, and the heading stops at 1 instead of overshooting.
  npc.Calc(0.05f, 0);
  EXPECT_NEAR(npc.mDisplayedHeading, 0.5f, 1e-3f);
  npc.Calc(0.06f, 0);
  EXPECT_NEAR(npc.mDisplayedHeading, 1.0f, 1e-3f);
}

TEST_F(NPCTest, SnapshotListIsBounded)
{
  NPC& npc = Spawn(1, Fpt3());
  // The spawn's snapshot and these 999 make 1000. The second argument lies far before all their
  // clocks, so the limit on the list is what has to hold its size down.
  for (int32_t clock = 1; clock < 1000; ++clock)
    npc.ReceiveUpdate({clock, Fpt3(), Fpt3(), 0.0f}, -100000);
  EXPECT_EQ(npc.mSnapshots.size(), NPC::kMaxSnapshots);
}

TEST_F(NPCTest, QuadrupedTiltsDownASlope)
{
  // A ramp falling towards +y in front of the deer, which faces +y.
  btBoxShape ramp(btVector3(50, 50, 1));
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &ramp);
  // The ramp stands at x = 200 with its surface near z = 11 under the deer at 12, within reach of
  // the ground ray; the floor is too far below to matter.
  info.m_startWorldTransform.setOrigin(btVector3(200, 0, 10));
  info.m_startWorldTransform.setRotation(btQuaternion(btVector3(1, 0, 0), -0.3f));
  btRigidBody body(info);
  mPhysics->World().addRigidBody(&body, PhysicsWorld::eWorldGroup, -1);
  NPC& deer = Spawn(2, Fpt3(200, 0, 12));
  // The tilt is given 60 frames, about 0.96 s, to develop; the test asks for a pitch beyond -0.1
  // on a slope of 0.3 radians.
  for (int frame = 0; frame < 60; ++frame)
    deer.Calc(0.016f, 0);
  // The body and its shape are locals, so they must leave the world before the function returns.
  mPhysics->World().removeRigidBody(&body);
  EXPECT_LT(deer.mPitch, -0.1f);
  EXPECT_LT(deer.mModelView.mUp.mZ, 0.0f) << "the model's front points down the slope";
}

TEST_F(NPCTest, GoreScriptRunsTwoUnitsAboveTheOrigin)
{
  AngelScript::asIScriptModule* module =
    BuildText("gore", "Fpt3 gAt(0, 0, 0); int gCalls = 0; void Burst(Fpt3 at) { gAt = at; gCalls++; }");
  ASSERT_NE(module, nullptr);
  AngelScript::asIScriptFunction* burst = module->GetFunctionByDecl("void Burst(Fpt3)");
  ASSERT_NE(burst, nullptr);
  // GetFunctionByDecl does not add a reference, so one is taken here for the type to hold.
  burst->AddRef();
  mTypes.GetNPCType(0)->SetGoreScript(burst);
  Spawn(0, Fpt3(3, 4, 100), Fpt3(), 7);
  Spawn(0, Fpt3(3, 4, 100), Fpt3(), 8);
  // Places both NPCs before their removal. The floor is out of reach at 100, so the script should
  // receive 100 + 2 = 102.
  mNPCs.Calc(0.016f, 100, 0);
  mNPCs.RemoveNPC(7, 1);
  // The two removals differ only in the id and the last argument, and the script must run for just
  // one of them: 1 triggers it, 0 does not.
  mNPCs.RemoveNPC(8, 0);
  auto* at = static_cast<Fpt3*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gAt")));
  auto* calls = static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gCalls")));
  EXPECT_EQ(*calls, 1);
  EXPECT_NEAR(at->mZ, 102.0f, 1e-3f);
  EXPECT_NEAR(at->mX, 3.0f, 1e-3f);
  EXPECT_TRUE(mNPCs.mNPCs.empty());
}
} // namespace
