// What one user is told about the objects near its player: the first look creates them, changes
// come as updates, deletions as removals, and a user that walks away and back learns only what
// changed meanwhile.

#include "ObjectTestWorld.h"

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/ObjectLooseOcttreeBranch.h"
#include "Server/Objects/ObjectVisibility.h"
#include "Server/Objects/UserObjectLooseOcttreeBranch.h"
#include "Support/ObjectStreamClient.h"

namespace
{
constexpr float kObjectRange = 50.0f;
constexpr float kViewRange = 200.0f;
const Fpt3 kEast(80, 80, 0);
const Fpt3 kWest(-80, -80, 0);

class ObjectVisibilityTest : public ObjectTestWorld
{
protected:
  void SetUp() override
  {
    ObjectTestWorld::SetUp();
    mView = std::make_unique<ObjectVisibility>(*mObjects, 6, [this](PacketData& message) {
      ++mMessages;
      EXPECT_TRUE(mClient.Receive(message));
    });
  }
  void TearDown() override
  {
    mView.reset();
    ObjectTestWorld::TearDown();
  }
  // One visibility update with the player at the position, as the map stream asks for it at the
  // end of a step; what happens afterwards happens in a later step.
  void Look(Fpt3 player)
  {
    mView->Update(player, kObjectRange, kViewRange, mBudget);
    gGameClock += 10;
  }
  // A group of objects at rest around a point (enough to split the root).
  std::vector<int32_t> PlaceGroup(Fpt3 centre, int count)
  {
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
      ids.push_back(Place("plain", centre + Fpt3(float(i % 4) * 3, float(i / 4) * 3, 0))->mID);
    Simulate(0.05f);
    return ids;
  }
  // Moves a known object out of its branch; true when its departure then waits in the user's
  // mirror of the branch it left.
  bool MoveAway(Object& object, Fpt3 to)
  {
    ObjectLooseOcttreeBranch& left = *object.mBranch;
    object.mModelView.mPos = to;
    left.Update(object);
    UserObjectLooseOcttreeBranch* mirror = UserObjectLooseOcttreeBranch::Find(left, mView.get());
    return mirror != nullptr && UserObjectLooseOcttreeBranch::Contains(mirror->mDeparted, object.mID);
  }

  ObjectStreamClient mClient{[this](int32_t type) { return mObjects->GetObjectData(type)->mTransparentContainer; }};
  std::unique_ptr<ObjectVisibility> mView;
  int32_t mBudget = 1 << 20;
  int mMessages = 0;
};

TEST_F(ObjectVisibilityTest, RadiusIsTheObjectRangeWithinTheViewAndNeverBelowFifty)
{
  EXPECT_EQ(ObjectVisibility::Radius(80, 500), 80.0f);
  EXPECT_EQ(ObjectVisibility::Radius(80, 100), 50.0f);
  EXPECT_EQ(ObjectVisibility::Radius(300, 264), 200.0f);
  EXPECT_EQ(ObjectVisibility::Radius(10, 1000), 50.0f);
}

TEST_F(ObjectVisibilityTest, FirstObjectOfAnEmptyWorldIsSeen)
{
  Look(Fpt3(0, 0, 0));
  EXPECT_EQ(mMessages, 0);
  Object* object = Place("plain", Fpt3(10, 10, 0));
  Simulate(0.05f);
  Look(Fpt3(0, 0, 0));
  ASSERT_TRUE(mClient.Knows(object->mID));
  EXPECT_EQ(mClient.mObjects[object->mID].mPosition, object->Position());
  EXPECT_FALSE(mClient.mObjects[object->mID].mMoving);
  EXPECT_LT(mBudget, 1 << 20) << "11/0 is paid from the byte budget";
  mClient.ResetCounts();
  Look(Fpt3(0, 0, 0));
  EXPECT_TRUE(mClient.mCreated.empty());
  EXPECT_TRUE(mClient.mUpdated.empty());
}

TEST_F(ObjectVisibilityTest, OnlyObjectsNearThePlayerAreSent)
{
  std::vector<int32_t> east = PlaceGroup(kEast, 12);
  std::vector<int32_t> west = PlaceGroup(kWest, 12);
  Look(kWest);
  for (int32_t id : west)
    EXPECT_TRUE(mClient.Knows(id));
  for (int32_t id : east)
    EXPECT_FALSE(mClient.Knows(id));
  EXPECT_EQ(mClient.mCreated.size(), west.size()) << "each once";
}

TEST_F(ObjectVisibilityTest, UserWhoWalksAwayAndBackLearnsOnlyWhatChanged)
{
  std::vector<int32_t> east = PlaceGroup(kEast, 12);
  PlaceGroup(kWest, 12);
  Look(kEast);
  Look(kWest);
  mClient.ResetCounts();

  // Meanwhile in the east: one object is pushed along, one destroyed, one new one appears.
  Object* pushed = mObjects->FindObject(east[0]);
  pushed->mModelView.mPos = pushed->Position() + Fpt3(2, 0, 0);
  pushed->mBranch->Update(*pushed);
  pushed->UpdateTimestamp();
  mObjects->DeleteObject(mObjects->FindObject(east[1]));
  int32_t added = Place("plain", kEast + Fpt3(-5, -5, 10))->mID;
  Simulate(1.0f);
  Look(kWest);
  EXPECT_TRUE(mClient.mCreated.empty());
  EXPECT_TRUE(mClient.mUpdated.empty());

  Look(kEast);
  EXPECT_EQ(mClient.mCreated, std::vector<int32_t>{added});
  EXPECT_EQ(mClient.mUpdated, std::vector<int32_t>{east[0]});
  EXPECT_EQ(mClient.mRemoved, std::vector<int32_t>{east[1]});
  EXPECT_EQ(mClient.mObjects[east[0]].mPosition, pushed->Position());
  EXPECT_EQ(mClient.mObjects[added].mPosition.mZ, 0.0f);
  EXPECT_EQ(mClient.mBadMessages, 0u);
}

TEST_F(ObjectVisibilityTest, EachChangeInACrowdedBranchIsHeardAloneWhateverItsPlaceInTheBranch)
{
  std::vector<int32_t> pile;
  for (int i = 0; i < 12; ++i)
    pile.push_back(Place("plain", kEast + Fpt3(0.05f * float(i), 0, 0))->mID);
  Simulate(0.05f);
  ASSERT_GT(mObjects->FindObject(pile[1])->mBranch->mObjects.size(), 5u) << "the pile shares one branch";
  Look(kEast);
  // Taking one out moves the branch's last object into its place, here just after it changed.
  for (size_t taken : {5u, 0u, 2u})
  {
    Object* last = mObjects->FindObject(pile[taken])->mBranch->mObjects.back();
    ASSERT_NE(last->mID, pile[taken]);
    mClient.ResetCounts();
    last->UpdateTimestamp();
    mObjects->DeleteObject(mObjects->FindObject(pile[taken]));
    Simulate(0.05f);
    Look(kEast);
    EXPECT_EQ(mClient.mUpdated, std::vector<int32_t>{last->mID});
    EXPECT_EQ(mClient.mRemoved, std::vector<int32_t>{pile[taken]});
    pile.erase(pile.begin() + std::ptrdiff_t(taken));
  }
  for (int32_t id : pile)
  {
    mClient.ResetCounts();
    mObjects->FindObject(id)->UpdateTimestamp();
    Look(kEast);
    EXPECT_EQ(mClient.mUpdated, std::vector<int32_t>{id});
    EXPECT_TRUE(mClient.mCreated.empty());
    EXPECT_TRUE(mClient.mRemoved.empty());
  }
  EXPECT_EQ(mClient.mBadMessages, 0u);
}

TEST_F(ObjectVisibilityTest, UsersLookingInOneStepEachHearTheirOwnChanges)
{
  std::vector<int32_t> east = PlaceGroup(kEast, 8);
  std::vector<int32_t> west = PlaceGroup(kWest, 8);
  ObjectStreamClient westClient{[this](int32_t type) { return mObjects->GetObjectData(type)->mTransparentContainer; }};
  ObjectVisibility westView(*mObjects, 6, [&westClient](PacketData& message) { EXPECT_TRUE(westClient.Receive(message)); });
  const auto lookBoth = [&] {
    westView.Update(kWest, kObjectRange, kViewRange, mBudget);
    Look(kEast);
  };
  lookBoth();
  // Each step one object of each group changes: the same count of records, but not the same ones;
  // then both groups' same object, which both users hear alike.
  for (std::pair<size_t, size_t> changed : {std::pair<size_t, size_t>{0, 1}, {3, 3}, {7, 2}})
  {
    mClient.ResetCounts();
    westClient.ResetCounts();
    mObjects->FindObject(east[changed.first])->UpdateTimestamp();
    mObjects->FindObject(west[changed.second])->UpdateTimestamp();
    lookBoth();
    EXPECT_EQ(mClient.mUpdated, std::vector<int32_t>{east[changed.first]});
    EXPECT_EQ(westClient.mUpdated, std::vector<int32_t>{west[changed.second]});
  }
  EXPECT_EQ(mClient.mBadMessages + westClient.mBadMessages, 0u);
}

TEST_F(ObjectVisibilityTest, FallingObjectIsFollowedUntilItRests)
{
  PlaceGroup(kEast, 8);
  Look(kEast);
  mClient.ResetCounts();
  Object* falling = Place("plain", kEast + Fpt3(1, 1, 30));
  int32_t id = falling->mID;
  for (int i = 0; i < 40; ++i)
  {
    Simulate(0.05f);
    Look(kEast);
  }
  ASSERT_TRUE(mClient.Knows(id));
  EXPECT_EQ(mClient.mCreated, std::vector<int32_t>{id});
  EXPECT_FALSE(mClient.mUpdated.empty());
  EXPECT_EQ(mClient.mObjects[id].mPosition, falling->Position());
  EXPECT_FALSE(mClient.mObjects[id].mMoving);
}

TEST_F(ObjectVisibilityTest, DeletedObjectIsRemovedOnTheClient)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 8);
  Look(kEast);
  mObjects->DeleteObject(mObjects->FindObject(ids[3]));
  Look(kEast);
  EXPECT_EQ(mClient.mRemoved, std::vector<int32_t>{ids[3]});
  EXPECT_FALSE(mClient.Knows(ids[3]));
  EXPECT_EQ(mClient.mObjects.size(), ids.size() - 1);
}

TEST_F(ObjectVisibilityTest, ObjectDeletedWhileItsDepartureWaitsIsOnlyRemoved)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 12);
  Look(kEast);
  mClient.ResetCounts();
  // It leaves the branch the user knew it in and is gone before the user's next update.
  Object* moved = mObjects->FindObject(ids[0]);
  ASSERT_TRUE(MoveAway(*moved, kEast + Fpt3(20, 20, 0)));
  mObjects->DeleteObject(moved);
  Look(kEast);
  EXPECT_EQ(mClient.mRemoved, std::vector<int32_t>{ids[0]});
  EXPECT_TRUE(mClient.mUpdated.empty());
  EXPECT_FALSE(mClient.Knows(ids[0]));
  EXPECT_EQ(mClient.mObjects.size(), ids.size() - 1);
}

TEST_F(ObjectVisibilityTest, InformationRequestIsAnsweredForKnownIdsOnly)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 2);
  Look(kEast);
  mClient.ResetCounts();
  mView->SendObjectInfo(ids[1], mBudget);
  EXPECT_EQ(mClient.mUpdated, std::vector<int32_t>{ids[1]});
  int before = mMessages;
  for (int32_t unknown : {0, -1, 987654})
    mView->SendObjectInfo(unknown, mBudget);
  EXPECT_EQ(mMessages, before);
}

// Records are encoded once per step and copied after that: a change stamped later in the same
// step must still reach the users as it is now, in an update as in an answer.
TEST_F(ObjectVisibilityTest, ChangeStampedAfterItsRecordWentOutInTheSameStepIsSentAsItIsNow)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 2);
  Look(kEast);
  Object* object = mObjects->FindObject(ids[0]);
  for (uint32_t state : {3u, 5u})
  {
    object->mState = state;
    object->UpdateTimestamp();
    Look(kEast);
    EXPECT_EQ(mClient.mObjects[ids[0]].mState, state);
  }
  object->mState = 7;
  object->UpdateTimestamp();
  mView->SendObjectInfo(ids[0], mBudget);
  EXPECT_EQ(mClient.mObjects[ids[0]].mState, 7u);
  EXPECT_EQ(mClient.mBadMessages, 0u);
}

TEST_F(ObjectVisibilityTest, TransparentContainerShowsItsContentsAndAChestDoesNot)
{
  for (const char* type : {"crate", "chest"})
  {
    auto* container = static_cast<ContainerObject*>(mObjects->CreateObject(Type(type)));
    container->mModelView.mPos = Fpt3(5, 5, 0);
    InventoryObject item(eMaterial);
    item.mTypeID = ObjectID(eMaterial, 2);
    item.mCount = 3;
    container->mContents.AddObject(item);
    ASSERT_TRUE(mObjects->NewObject(container));
  }
  Look(Fpt3(0, 0, 0));
  ASSERT_EQ(mClient.mObjects.size(), 2u);
  for (const auto& [id, known] : mClient.mObjects)
    EXPECT_EQ(known.mContents, mObjects->GetObjectData(known.mType)->mTransparentContainer ? 1u : 0u);
}

TEST_F(ObjectVisibilityTest, LeavingUserLeavesNothingBehindInTheWorldTree)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 12);
  Look(kEast);
  // The object leaves the branch the user knew it in: a departure waits for the next update.
  Object* moved = mObjects->FindObject(ids[0]);
  ASSERT_TRUE(MoveAway(*moved, kWest));
  mView.reset();
  std::vector<ObjectLooseOcttreeBranch*> branches;
  Fpt3 far(1e6f, 1e6f, 1e6f);
  mObjects->Root().FindInBox(branches, far, -far);
  for (ObjectLooseOcttreeBranch* branch : branches)
    EXPECT_TRUE(branch->mUserBranches.empty());
  // The world goes on without the user.
  mObjects->DeleteObject(moved);
  Simulate(0.1f);
}

TEST_F(ObjectVisibilityTest, RootGrowthKeepsWhatTheUserKnows)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 12);
  Look(kEast);
  mClient.ResetCounts();
  mMap.mBoundsMax = Fpt3(2048, 2048, 2048);
  Place("plain", Fpt3(1500, 0, 0));
  ASSERT_EQ(mObjects->Root().mHalfSize, 2048.0f);
  Look(kEast);
  EXPECT_TRUE(mClient.mUpdated.empty());
  for (int32_t id : mClient.mCreated)
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), id) == ids.end()) << "resent " << id;
}

// Each of several users keeps a view of its own in every world branch: each follows a falling
// object to its rest, and a grown root resends nothing to any of them.
TEST_F(ObjectVisibilityTest, SeveralUsersEachFollowAFallingObjectAndKeepWhatTheyKnowWhenTheRootGrows)
{
  std::vector<int32_t> ids = PlaceGroup(kEast, 12);
  constexpr int kUsers = 7;
  std::vector<std::unique_ptr<ObjectStreamClient>> clients;
  std::vector<std::unique_ptr<ObjectVisibility>> views;
  for (int i = 0; i < kUsers; ++i)
  {
    clients.push_back(std::make_unique<ObjectStreamClient>(
      [this](int32_t type) { return mObjects->GetObjectData(type)->mTransparentContainer; }));
    ObjectStreamClient& client = *clients.back();
    views.push_back(std::make_unique<ObjectVisibility>(
      *mObjects, 6, [&client](PacketData& message) { EXPECT_TRUE(client.Receive(message)); }));
  }
  const auto lookAll = [&] {
    for (std::unique_ptr<ObjectVisibility>& view : views)
      view->Update(kEast, kObjectRange, kViewRange, mBudget);
    gGameClock += 10;
  };
  lookAll();
  Object* falling = Place("plain", kEast + Fpt3(1, 1, 30));
  for (int step = 0; step < 40; ++step)
  {
    Simulate(0.05f);
    lookAll();
  }
  for (int i = 0; i < kUsers; ++i)
  {
    ASSERT_TRUE(clients[i]->Knows(falling->mID)) << "user " << i;
    EXPECT_EQ(clients[i]->mObjects[falling->mID].mPosition, falling->Position()) << "user " << i;
    EXPECT_FALSE(clients[i]->mObjects[falling->mID].mMoving) << "user " << i;
    for (int32_t id : ids)
      EXPECT_TRUE(clients[i]->Knows(id)) << "user " << i << " object " << id;
    clients[i]->ResetCounts();
  }
  mMap.mBoundsMax = Fpt3(2048, 2048, 2048);
  Place("plain", Fpt3(1500, 0, 0));
  ASSERT_EQ(mObjects->Root().mHalfSize, 2048.0f);
  lookAll();
  for (int i = 0; i < kUsers; ++i)
  {
    EXPECT_TRUE(clients[i]->mUpdated.empty()) << "user " << i;
    for (int32_t id : clients[i]->mCreated)
      EXPECT_TRUE(std::find(ids.begin(), ids.end(), id) == ids.end()) << "user " << i << " resent " << id;
  }
  views.clear();
}
} // namespace
