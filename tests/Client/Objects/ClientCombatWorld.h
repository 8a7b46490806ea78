#pragma once
// The world the combat tests shoot into, on top of the object tests' world: a voxel store with
// solid ground below z = 0 and a pond of water two cells deep over one chunk, placed cubes, other
// players, NPCs and the local player, whose bodies are a skinned square lifted by its animation.

#include "ClientObjectWorld.h"

#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelChunkData.h"
#include "Shared/Model/Deformer.h"
#include "Support/ChunkFill.h"
#include "Support/SkinnedBody.h"

#include <memory>

class ClientCombatTest : public ClientObjectTest
{
protected:
  // The skinned body: a 4 x 4 square around its origin that its looping animation lifts this high.
  static constexpr float kBodyLift = 5.0f;
  // Ground is solid below world z 0; the pond's water fills world z 0 to 4 over x, y in [0, 32).
  static constexpr uint32_t kGround = 7;
  static constexpr uint32_t kWater = 4;

  void SetUp() override
  {
    ClientObjectTest::SetUp();
    MakeGround();
    AddChunk(Ipt3(0, 0, 0), [](Ipt3 cell) { return cell.mZ < 2 ? kWater : 0u; });
    gCubeOctTree = &mCubes;
    gEntities = &mEntities;
    gClientNPCs = &mNPCs;
    gLocalPlayer = &mPlayer;
    // The animation lifts the body; at rest it would lie at the feet.
    MakeSkinnedBody(mBodyModel, {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}}, {0, 1, 2, 0, 2, 3},
                    Fpt3(0, 0, kBodyLift), 8.0f);
  }

  void TearDown() override
  {
    gLocalPlayer = nullptr;
    mNPCs.mNPCs.clear();
    gClientNPCs = nullptr;
    mEntities.mEntities.clear();
    gEntities = nullptr;
    gCubeOctTree = nullptr;
    ClientObjectTest::TearDown();
  }

  // Replaces the chunk at the origin (cells) with one filled by value(cell).
  template <class Value>
  void AddChunk(Ipt3 origin, Value value)
  {
    VoxelChunkData* record = VoxelChunkData::Create();
    record->mVoxels.mOrigin = origin;
    FillChunkCells(record->mVoxels, value);
    record->mPosition = origin + Ipt3(8, 8, 8);
    if (mVoxels->SetChunkData(record))
      VoxelChunkData::Destroy(record);
  }

  // The body model on an avatar, playing the lifting animation.
  void GiveBody(Avatar& avatar)
  {
    avatar.mBodyModel = &mBodyModel;
    avatar.mBody.mModel = &mBodyModel;
    avatar.mBody.PlayAnimation("Idle", true);
  }

  Entity& AddPlayer(int32_t id, Fpt3 feet)
  {
    Entity& entity = mEntities.AddEntity(id, "player" + std::to_string(id), 0);
    GiveBody(entity.mBody);
    entity.mTransform.mPos = feet;
    return entity;
  }

  NPC& AddNPC(int32_t id, Fpt3 feet, float scale = 1.0f)
  {
    auto npc = std::make_unique<NPC>();
    npc->mID = id;
    npc->mModel = &mBodyModel;
    npc->mDeformer.mModel = &mBodyModel;
    npc->mDeformer.PlayAnimation("Idle", true);
    npc->mScale = scale;
    npc->mModelView.mPos = feet;
    return mNPCs.AddNPC(std::move(npc));
  }

  void GiveLocalBody(Fpt3 feet)
  {
    GiveBody(mPlayer.mAvatar);
    mPlayer.mPosition = feet;
  }

  CubeOctTree mCubes;
  EntityManager mEntities;
  ClientNPCManager mNPCs;
  LocalPlayer mPlayer;
  Model mBodyModel;
};
