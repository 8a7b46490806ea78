// World objects as a client meets them over loopback: a user in game with a player, a headless
// client that answers the map stream and keeps the objects it was sent, and the world's objects
// placed, thrown, falling and destroyed through the client's own messages.

#include "Server/Engine/GameClock.h"
#include "Server/Objects/ObjectTestWorld.h"
#include "Server/Players/Player.h"
#include "Shared/Content/DamageData.h"
#include "Shared/World/ObjectRef.h"
#include "Support/ChunkStreamClient.h"
#include "Support/ObjectStreamClient.h"
#include "UserTestFixture.h"

namespace
{
class UserObjectsTest : public UserServerTest, protected TestObjectWorld
{
protected:
  void SetUp() override
  {
    StartWorld();
    Start("Network Compression Level=6\nUser Map Bandwidth=200000\n");
    mClient = &Connected();
    User* user = InGame(7);
    mPlayer = &mUsers->AddPlayer(std::make_unique<::Player>(7, 0));
    mPlayer->SetPosition(Fpt3(0, 0, 0));
    mPlayer->mLastModelView = mPlayer->mModelView;
    user->AttachPlayer(*mPlayer);
  }
  // Users mirror the object octree: they go before the world.
  void TearDown() override
  {
    mUsers.reset();
    StopWorld();
  }

  // One engine step in the frame's order, then the client reads what came and answers the map
  // stream as a client does.
  void Step()
  {
    AdvanceGameClock(0.01f);
    Poll();
    mObjects->Calc(0.01f);
    mUsers->StreamMaps(0.01f);
    for (; mRead < mClient->Messages().size(); ++mRead)
    {
      const std::vector<uint8_t>& bytes = mClient->Messages()[mRead];
      if (bytes[0] == ObjectMessages::kObjectMessage)
      {
        EXPECT_TRUE(mSeen.Receive(bytes));
      }
      else if (bytes[0] == UserMessages::eVoxelChunks)
        mChunks.Receive(PacketData(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    if (!mChunks.mPending.empty())
      mClient->Send(mChunks.AnswerMessage());
  }
  bool StepUntil(const std::function<bool()>& done)
  {
    return PumpUntil([&] { Step(); }, done);
  }
  // The id of the first object the client knows of that type; 0 for none.
  int32_t Known(const std::string& type) const
  {
    for (const auto& [id, known] : mSeen.mObjects)
      if (known.mType == int32_t(Type(type)))
        return id;
    return 0;
  }

  HeadlessClient* mClient = nullptr;
  ::Player* mPlayer = nullptr;
  ChunkStreamClient mChunks;
  ObjectStreamClient mSeen{[this](int32_t type) { return mObjects->GetObjectData(type)->mTransparentContainer; }};
  size_t mRead = 0;
};

TEST_F(UserObjectsTest, BuildingPlacedFromTheInventoryIsSeenFallsSettlesAndIsDestroyed)
{
  mPlayer->AddWorldObject(Type("furnace"), 1.0f, 100.0f);
  uint32_t invID = mPlayer->mWorldObjects[0].mInvID;
  mClient->Send(Encode(PlaceObjectPacket{false, Fpt3(6, 4, 12), 0.0f, invID}));
  // The first object of an empty world: it is filed in the octree's root.
  ASSERT_TRUE(StepUntil([&] { return Known("furnace") != 0; }));
  int32_t id = Known("furnace");
  EXPECT_TRUE(mPlayer->mWorldObjects.empty());
  Object* furnace = mObjects->FindObject(id);
  ASSERT_NE(furnace, nullptr);
  EXPECT_EQ(furnace->mBranch, &mObjects->Root());
  EXPECT_EQ(mSeen.mObjects[id].mPosition.mX, 6.0f);

  ASSERT_TRUE(StepUntil([&] { return !mSeen.mObjects[id].mMoving; }));
  EXPECT_EQ(mSeen.mObjects[id].mPosition, Fpt3(6, 4, 0));
  EXPECT_FALSE(mSeen.mUpdated.empty()) << "its fall came as updates";

  furnace->DamageObject(DamageData(0.0f, 1000.0f), ObjectRef());
  ASSERT_TRUE(StepUntil([&] { return !mSeen.Knows(id); }));
  EXPECT_EQ(mSeen.mRemoved, std::vector<int32_t>{id});
  EXPECT_EQ(mSeen.mBadMessages, 0u);
}

TEST_F(UserObjectsTest, BuildingOutOfReachStaysInTheInventory)
{
  mPlayer->AddWorldObject(Type("furnace"), 1.0f, 100.0f);
  uint32_t invID = mPlayer->mWorldObjects[0].mInvID;
  mClient->Send(Encode(PlaceObjectPacket{false, Fpt3(90, 0, 0), 0.0f, invID}));
  for (int i = 0; i < 50; ++i)
    Step();
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  EXPECT_EQ(mPlayer->mWorldObjects.size(), 1u);
  EXPECT_TRUE(mSeen.mObjects.empty());
}

TEST_F(UserObjectsTest, ThrownItemFliesOffInADropContainer)
{
  mObjects->SetDefaultAmmoObject("crate");
  const ObjectID stone(eMaterial, 3);
  mPlayer->ChangeInventory(stone, 5.0f);
  mClient->Send(Encode(DropItemPacket{uint8_t(eMaterial), 3, 2.0f}));
  ASSERT_TRUE(StepUntil([&] { return Known("crate") != 0; }));
  int32_t id = Known("crate");
  EXPECT_EQ(mSeen.mObjects[id].mContents, 1u) << "a transparent crate shows what it holds";
  EXPECT_FLOAT_EQ(mPlayer->GetInventoryQuantity(stone), 3.0f);
  ASSERT_TRUE(StepUntil([&] { return !mSeen.mObjects[id].mMoving; }));
  EXPECT_EQ(mSeen.mObjects[id].mPosition.mZ, 0.0f);
}

TEST_F(UserObjectsTest, ItemThrownWithoutADropContainerTypeIsKept)
{
  mObjects->SetDefaultAmmoObject("furnace");
  const ObjectID stone(eMaterial, 3);
  mPlayer->ChangeInventory(stone, 5.0f);
  mClient->Send(Encode(DropItemPacket{uint8_t(eMaterial), 3, 2.0f}));
  ASSERT_TRUE(StepUntil([&] { return mLog.Contains("Items cannot be thrown"); }));
  EXPECT_FLOAT_EQ(mPlayer->GetInventoryQuantity(stone), 5.0f);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
}

TEST_F(UserObjectsTest, InformationRequestIsAnsweredForKnownObjectsOnly)
{
  Object* tree = Place("tree", Fpt3(3, 3, 0));
  ASSERT_TRUE(StepUntil([&] { return mSeen.Knows(tree->mID); }));
  mSeen.ResetCounts();
  for (int32_t id : {tree->mID + 1000, 0, tree->mID})
    mClient->Send(Encode(eObjectRequest, eObjectInfo, IntPacket{id}));
  ASSERT_TRUE(StepUntil([&] { return !mSeen.mUpdated.empty(); }));
  for (int i = 0; i < 20; ++i)
    Step();
  EXPECT_EQ(mSeen.mUpdated, std::vector<int32_t>{tree->mID});
}
} // namespace
