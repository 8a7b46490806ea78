// The users section (accounts, parties, saved players) and the spawn-point section of the world
// save: written and read back the same, spawn points held as object references, carried
// buildings set down only once the whole save is read, and damaged sections refused whole.

#include "Server/Objects/ObjectTestWorld.h"
#include "Server/Players/Player.h"
#include "Server/Save/SaveTranslation.h"
#include "UserTestFixture.h"

#include <functional>

namespace
{
using Bytes = std::vector<uint8_t>;

class UserSaveSectionsTest : public UserServerTest, protected TestObjectWorld
{
protected:
  void SetUp() override
  {
    // The world is started before the user manager and, in TearDown, stopped after it, so the
    // objects that spawn points refer to outlive the players.
    StartWorld();
    Start("");
  }
  void TearDown() override
  {
    mUsers.reset();
    StopWorld();
  }

  // Two saved players; the first has a bed (an object) as its spawn point and carries a chest.
  void AddPlayers()
  {
    // The bed is the only object in the world, which the object counts in the tests rely on. The
    // chest is carried, so it isn't counted.
    mBed = Place("plain", Fpt3(10, 10, 0));
    ::Player& first = mUsers->AddPlayer(std::make_unique<::Player>(7, 0));
    first.SetPosition(Fpt3(20, 20, 0));
    first.mLastModelView = first.mModelView;
    first.SetSpawnPoint(Reference(mBed));
    first.mCarried = std::make_unique<WorldObject>();
    first.mCarried->mTypeID = ObjectID(eWorldObject, int32_t(Type("chest")));
    first.mCarried->mInvID = 4242;
    // This player has neither a spawn point nor a carried building, which covers the empty form of
    // both.
    mUsers->AddPlayer(std::make_unique<::Player>(8, 0)).SetPosition(Fpt3(-5, 0, 0));
  }
  static ObjectRef Reference(Object* object)
  {
    ObjectRef reference;
    reference.Set(ObjectRef::eObject, object);
    return reference;
  }
  Bytes Users() const
  {
    PacketData save;
    mUsers->SaveUsers(save);
    return Bytes(save.mData.begin(), save.mData.end());
  }
  Bytes SpawnPoints() const
  {
    PacketData save;
    mUsers->SaveSpawnPoints(save);
    return Bytes(save.mData.begin(), save.mData.end());
  }
  // Returns the manager's result: 0 when the section was read, negative when it was refused.
  int LoadUsers(const Bytes& bytes)
  {
    PacketData save(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return mUsers->LoadUsers(save, SaveTranslation());
  }
  int LoadSpawnPoints(const Bytes& bytes)
  {
    PacketData save(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return mUsers->LoadSpawnPoints(save);
  }

  // Belongs to the world, and is null until AddPlayers has run.
  Object* mBed = nullptr;
};

TEST_F(UserSaveSectionsTest, PlayersAndSpawnPointsComeBackAndCarriedBuildingsWaitForTheWholeSave)
{
  AddPlayers();
  Bytes users = Users();
  Bytes spawns = SpawnPoints();
  // Two players at four bytes each. The player without a spawn point takes up his four bytes as
  // well.
  ASSERT_EQ(spawns.size(), 8u);

  // Only the saved players go. The bed stays in the world, so the spawn point read back has an
  // object to refer to.
  mUsers->ClearSaved();
  ASSERT_EQ(LoadUsers(users), 0);
  ASSERT_EQ(mUsers->GetPlayers().size(), 2u);
  // The users must be loaded first: the spawn points are matched to the players already there.
  ASSERT_EQ(LoadSpawnPoints(spawns), 0);
  const ::Player& first = *mUsers->GetPlayers()[0];
  EXPECT_EQ(first.GetSpawnObject(), mBed);
  EXPECT_EQ(mUsers->GetPlayers()[1]->GetSpawnObject(), nullptr);
  EXPECT_EQ(mObjects->GetObjectCount(), 1u) << "the carried chest waits for the whole save";
  ASSERT_NE(first.mCarried, nullptr);
  // Saving again must give identical bytes, which also covers saved fields that aren't checked one
  // by one here.
  EXPECT_EQ(Users(), users);
  EXPECT_EQ(SpawnPoints(), spawns);

  mUsers->DropCarriedObjects();
  EXPECT_EQ(mObjects->GetObjectCount(), 2u);
  EXPECT_EQ(first.mCarried, nullptr);
  // The chest was created last, so it is at the end of the object list. It stands where its
  // carrier was, at (20, 20, 0).
  Object* chest = mObjects->Objects().back().get();
  EXPECT_EQ(chest->mObjectType, Type("chest"));
  EXPECT_NE(chest->mID, mBed->mID);
  EXPECT_EQ(chest->Position(), Fpt3(20, 20, 0));

  // The spawn point is a reference: it empties when its object goes.
  mObjects->DeleteObject(mBed);
  EXPECT_EQ(first.GetSpawnObject(), nullptr);
  // Both players still have their entries, now four zero bytes each.
  EXPECT_EQ(SpawnPoints(), Bytes(8, 0));
}

// One way to damage the two sections and the results expected from loading them. mSpawnsResult
// isn't looked at when mUsersResult is negative.
struct DamagedCase
{
  const char* mName;
  std::function<void(Bytes& users, Bytes& spawns)> mDamage;
  int mUsersResult;
  int mSpawnsResult;
};

class UserSaveDamageTest : public UserSaveSectionsTest, public testing::WithParamInterface<DamagedCase>
{
};

// Damages a good save of two players and loads it into an emptied manager. A refused users section
// must leave no player behind, not even those read before the damage.
TEST_P(UserSaveDamageTest, DamagedSectionIsRefusedWhole)
{
  const DamagedCase& c = GetParam();
  AddPlayers();
  Bytes users = Users();
  Bytes spawns = SpawnPoints();
  c.mDamage(users, spawns);
  mUsers->ClearSaved();
  EXPECT_EQ(LoadUsers(users), c.mUsersResult);
  if (c.mUsersResult < 0)
  {
    EXPECT_TRUE(mUsers->GetPlayers().empty());
    EXPECT_TRUE(mLog.Contains("The users section of the save is damaged"));
    return;
  }
  EXPECT_EQ(LoadSpawnPoints(spawns), c.mSpawnsResult);
  EXPECT_TRUE(mLog.Contains("The spawn points section of the save is shorter than its 2 players"));
}

// 0x7F in the fourth byte makes the account count at least 0x7F000000, over two billion. Two bytes
// can't hold even the four-byte count. Five of the eight spawn-point bytes leave the first entry
// whole and the second cut. The names become part of the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Users, UserSaveDamageTest,
    testing::Values(DamagedCase{"UsersCutShort", [](Bytes& u, Bytes&) { u.resize(u.size() - 3); }, -1, 0},
                    DamagedCase{"HugeAccountCount", [](Bytes& u, Bytes&) { u[3] = 0x7F; }, -1, 0},
                    DamagedCase{"NothingButACount", [](Bytes& u, Bytes&) { u = {1, 0}; }, -1, 0},
                    DamagedCase{"SpawnPointsCutShort", [](Bytes&, Bytes& s) { s.resize(5); }, 0, -1}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.mName; });
} // namespace
