// What the instanced model gathers in a frame: instance records, the lights chosen for each
// instance, per-mesh lists, and what a flush hands to the vertex pool.

#include "Client/Lights/Light.h"
#include "Client/Lights/LightList.h"
#include "Client/Models/InstancedModel.h"
#include "Client/Render/VertexBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Model/Model.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
class InstancedModelTest : public testing::Test
{
protected:
  InstancedModelTest()
  {
    gVertexBufferPool = &mPool;
    mModel.mParts.resize(2);
    mModel.mBounds.mRadius = 1.0f;
    mInstanced = std::make_unique<InstancedModel>();
    mInstanced->SetModel(mModel);
  }
  ~InstancedModelTest() override
  {
    mInstanced.reset();
    mLights.clear();
    gVertexBufferPool = nullptr;
  }

  // A light in the frame's table at that index, reaching `reach` units.
  void AddLight(Fpt3 position, float reach, int32_t tableIndex)
  {
    Light& light = mLights.emplace_back();
    light.mPosition = position;
    light.mDistance = reach;
    light.mTableIndex = tableIndex;
    mCell.Link(light);
  }

  std::vector<int32_t> Chosen(uint32_t instance) const
  {
    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < mInstanced->LightCounts()[instance].mValue; ++i)
      chosen.push_back(mInstanced->LightIndices()[instance * 8 + i].mValue);
    return chosen;
  }

  VertexBufferPool mPool;
  Model mModel;
  std::deque<Light> mLights;
  LightList mCell;
  std::unique_ptr<InstancedModel> mInstanced;
};
} // namespace

TEST_F(InstancedModelTest, RecordIsTheTransposedWorldMatrixWithItsRotationScaled)
{
  Matrix world;
  world.mRight = Fpt3(0.0f, 1.0f, 0.0f);
  world.mUp = Fpt3(-1.0f, 0.0f, 0.0f);
  world.mPos = Fpt3(10.0f, 20.0f, 30.0f);
  InstancedModel::Record record = InstancedModel::MakeRecord(world, 2.0f);
  const float expected[4][4] = {{0, -2, 0, 10}, {2, 0, 0, 20}, {0, 0, 2, 30}, {0, 0, 0, 1}};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_FLOAT_EQ(record.mRows[row][column], expected[row][column]) << row << "," << column;
}

TEST_F(InstancedModelTest, MoreThanEightLightsKeepTheNearestAfterTheFirstEight)
{
  // Ten lights in reach at distances 10, 9, ... 1 (table indices 0 to 9), one out of reach (20),
  // and one not in the table.
  for (int i = 0; i < 10; ++i)
    AddLight(Fpt3(float(10 - i), 0.0f, 0.0f), 50.0f, i);
  AddLight(Fpt3(0.5f, 0.0f, 0.0f), 50.0f, -1);
  mInstanced->AddInstance(Matrix(), 1.0f, &mCell, nullptr);
  // Lights 8 (distance 2) and 9 (distance 1) replace the two farthest chosen: 0 and 1.
  EXPECT_EQ(Chosen(0), (std::vector<int32_t>{8, 9, 2, 3, 4, 5, 6, 7}));
}

TEST_F(InstancedModelTest, LightsOutOfReachAreNotChosen)
{
  AddLight(Fpt3(20.0f, 0.0f, 0.0f), 10.0f, 0); // reach 10 + radius 1 < 20
  AddLight(Fpt3(10.5f, 0.0f, 0.0f), 10.0f, 1);
  mInstanced->AddInstance(Matrix(), 1.0f, &mCell, nullptr);
  mInstanced->AddInstance(Matrix(), 1.0f, nullptr, nullptr);
  EXPECT_EQ(Chosen(0), (std::vector<int32_t>{1}));
  EXPECT_EQ(Chosen(1), (std::vector<int32_t>{}));
}

TEST_F(InstancedModelTest, MeshMatricesSplitTheListsKeepingEarlierInstances)
{
  Matrix first;
  first.mPos = Fpt3(1.0f, 0.0f, 0.0f);
  mInstanced->AddInstance(first, 1.0f, nullptr, nullptr);
  Matrix lift;
  lift.mPos = Fpt3(0.0f, 0.0f, 5.0f);
  std::vector<Matrix> meshes{lift}; // shorter than the two meshes: the second takes the world matrix
  Matrix second;
  second.mPos = Fpt3(2.0f, 0.0f, 0.0f);
  mInstanced->AddInstance(second, 1.0f, nullptr, &meshes);
  ASSERT_TRUE(mInstanced->PerMeshMode());
  ASSERT_EQ(mInstanced->InstanceLists().size(), 2u);
  for (const auto& list : mInstanced->InstanceLists())
  {
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[0].mRows[0][3], 1.0f);
    EXPECT_FLOAT_EQ(list[1].mRows[0][3], 2.0f);
  }
  EXPECT_FLOAT_EQ(mInstanced->InstanceLists()[0][1].mRows[2][3], 5.0f);
  EXPECT_FLOAT_EQ(mInstanced->InstanceLists()[1][1].mRows[2][3], 0.0f);
}

TEST_F(InstancedModelTest, FlushHandsTheRecordsToTheBatchAndAnEmptyFrameKeepsThem)
{
  for (int i = 0; i < 3; ++i)
    mInstanced->AddInstance(Matrix(), 1.0f, nullptr, nullptr);
  mInstanced->FlushInstances();
  EXPECT_EQ(mInstanced->InstanceCount(), 3u);
  const VertexBatch& batch = *mInstanced->Batches()[0];
  EXPECT_EQ(batch.mFormat, eVertexFormatInstance);
  EXPECT_EQ(batch.mVertexCount, 3u);
  EXPECT_EQ(batch.mVertices.size(), 3u * 64u);
  EXPECT_TRUE(mInstanced->InstanceLists()[0].empty());
  mInstanced->FlushInstances();
  EXPECT_EQ(mInstanced->InstanceCount(), 0u);
  EXPECT_EQ(batch.mVertexCount, 3u);
}
