// Objects on the server: falling and landing, damage and erasing, pickup refusals, and what the
// manager refuses to create or place.

#include "ObjectTestWorld.h"

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Players/Player.h"
#include "Shared/Content/DamageData.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/World/ObjectRef.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Puts objects into a test world through the shared fixture, advances it with Calc or Simulate,
// and checks where they rest, how they are removed and what the manager turns down. Place goes
// through the manager's checks and gives null on refusal; tests that must change an object first
// call CreateObject and then NewObject themselves. Objects killed by damage or lost off the map go
// at the end of a step, while DeleteObject takes effect at once. Refusals and deaths are also
// checked by their text in mLog. Suites whose cases differ only in data carry it in small case
// structs.
class ObjectManagerTest : public ObjectTestWorld
{
};

// One start position and the height range the object must end in. Equal bounds demand an exact
// height, as on voxels; the range is open only over a cube, where the stopping height depends on
// the last step.
struct LandingCase
{
  const char* mName;
  Fpt3 mStart;
  bool mCube;    // a 2-unit cube at (10, 10, 4) to (12, 12, 6) under the start
  float mLowest; // where the object may come to rest
  float mHighest;
};

class ObjectLandingTest : public ObjectTestWorld, public testing::WithParamInterface<LandingCase>
{
};

// From z = 20 a fall at 40 units per second squared takes about one second (half of 40 times 1
// squared is 20), so three seconds leave ample time to come to rest.
TEST_P(ObjectLandingTest, FallsAndRestsOnTheFirstThingBelow)
{
  const LandingCase& c = GetParam();
  if (c.mCube)
  {
    ASSERT_EQ(mCubes.AddCube(Fpt3(11, 11, 5), 2.0f, 7), 0);
  }
  Object* object = Place("plain", c.mStart);
  ASSERT_NE(object, nullptr);
  // Even the object placed on the ground starts out as moving: only a step can find that something
  // holds it.
  EXPECT_TRUE(object->mMoving);
  Simulate(3.0f);
  EXPECT_FALSE(object->mMoving);
  EXPECT_TRUE(mObjects->MovingObjects().empty());
  EXPECT_GE(object->Position().mZ, c.mLowest);
  EXPECT_LE(object->Position().mZ, c.mHighest);
  // The speed must be cleared on landing, or the next fall would start with the speed of this one.
  EXPECT_EQ(object->mSpeed.mZ, 0.0f);
  EXPECT_FLOAT_EQ(object->Position().mX, c.mStart.mX);
}

// The voxel ground's top is z = 0 (cells below 0 are solid); the cube's top face is z = 6, and a
// falling object stops less than one unit above it.
INSTANTIATE_TEST_SUITE_P(Objects, ObjectLandingTest,
                         testing::Values(LandingCase{"MidAirOntoVoxels", Fpt3(20, 20, 20), false, 0.0f, 0.0f},
                                         LandingCase{"OnTheGround", Fpt3(20, 20, 0), false, 0.0f, 0.0f},
                                         LandingCase{"OntoACube", Fpt3(11, 11, 20), true, 6.0f, 7.0f},
                                         LandingCase{"BesideTheCubeOntoVoxels", Fpt3(13, 13, 20), true, 0.0f, 0.0f}),
                         [](const testing::TestParamInfo<LandingCase>& info) { return info.param.mName; });

// A fast fall that a cube's top stops within the step: the rest of the step is looked along from
// where the cube test lowered the object, and meets the voxel ground below the cube.
TEST_F(ObjectManagerTest, AfterACubeStopsAFastFallTheGroundIsSoughtFromTheLoweredPlace)
{
  ASSERT_EQ(mCubes.AddCube(Fpt3(11, 11, 1), 2.0f, 7), 0); // on the ground, its top at z = 2
  Object* object = Place("plain", Fpt3(11, 11, 2.9f));
  ASSERT_NE(object, nullptr);
  // Gravity is added before the move: 40 * 0.01 = 0.4 more downwards, which makes the round 200.
  object->mSpeed = Fpt3(0, 0, -199.6f); // -200 after the step's gravity: a step of 2 units down
  mObjects->Calc(0.01f);
  // The cube lies 0.9 ahead: the object is lowered by 1.8 to 1.1; the ground test then looks from
  // 1 below that, 0.1, down by 1.8 and meets the solid cells below z = -1. From the place before
  // the cube test it would have looked from 1.9 to -0.1 and met nothing.
  EXPECT_EQ(object->Position().mZ, 0.0f);
  EXPECT_EQ(object->mSpeed.mZ, 0.0f);
  EXPECT_FALSE(object->mMoving);
}

TEST_F(ObjectManagerTest, ObjectOnTheGroundStopsInItsFirstStep)
{
  Object* object = Place("plain", Fpt3(5, 5, 0));
  ASSERT_NE(object, nullptr);
  // Placing alone puts an object on the moving list, whatever lies under it.
  ASSERT_EQ(mObjects->MovingObjects().size(), 1u);
  // The clock moves on after placing, so that the stamp checked below can only have been set by
  // the landing.
  gGameClock += 10;
  mObjects->Calc(0.01f);
  EXPECT_FALSE(object->mMoving);
  EXPECT_FALSE(object->mInMovingList);
  EXPECT_TRUE(mObjects->MovingObjects().empty());
  EXPECT_EQ(object->mChangeStamp, gGameClock);
}

TEST_F(ObjectManagerTest, FallsAtFortyUnitsPerSecondSquared)
{
  Object* object = Place("plain", Fpt3(5, 5, 100));
  ASSERT_NE(object, nullptr);
  Simulate(0.5f, 0.05f);
  // v after n steps is -40 n dt; the position moves by the new speed each step.
  EXPECT_NEAR(object->mSpeed.mZ, -20.0f, 1e-3f);
  // The sum of the steps is 40 * 0.0025 * 55 = 5.5, so the object is at 94.5. The exact curve
  // would give 95; the test pins the stepwise result, and changing the order of speed and position
  // updates would break it.
  EXPECT_NEAR(object->Position().mZ, 100.0f - 40.0f * 0.05f * 0.05f * (10 * 11 / 2), 1e-3f);
}

TEST_F(ObjectManagerTest, ObjectLeavingTheMapIsDestroyedAtTheEndOfTheStep)
{
  // Placing accepts x = 150, but the next step counts it as off the map, so removal happens in
  // Calc and not in Place.
  Object* object = Place("plain", Fpt3(150, 0, 60));
  ASSERT_NE(object, nullptr);
  // A reference held elsewhere must be emptied when its object is freed; otherwise its holder
  // would keep a dangling pointer.
  ObjectRef watcher;
  watcher.Set(ObjectRef::eObject, object);
  mObjects->Calc(0.01f);
  EXPECT_EQ(watcher.GetKind(), ObjectRef::eNone);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  EXPECT_TRUE(mLog.Contains("object destroyed by unknown cause (Falling off map?): plain"));
}

TEST_F(ObjectManagerTest, DamageCountsOnceAndAPlayersIsScaledByTheRule)
{
  Object* object = Place("plain", Fpt3(5, 5, 0));
  ASSERT_NE(object, nullptr);
  Player player(7, 0);
  ObjectRef byPlayer;
  byPlayer.Set(ObjectRef::ePlayer, &player);
  // The rules are one shared instance, so the old value is put back for later tests. Checks before
  // the restore use EXPECT, since a failing ASSERT would return and leave 0.5 behind.
  float rule = GameRules::Instance().mPlayerVsObjectDamage;
  GameRules::Instance().mPlayerVsObjectDamage = 0.5f;
  // Both parts of the damage count and both are scaled: (4 + 6) * 0.5 = 5, which leaves 25.
  object->DamageObject(DamageData(4.0f, 6.0f), byPlayer);
  EXPECT_FLOAT_EQ(object->mHP, 25.0f);
  // This takes 60 * 0.5 = 30 from the 25 and already kills the object at -5. The hit after it
  // lands on a dead object and must not destroy or log it a second time.
  object->DamageObject(DamageData(0.0f, 60.0f), byPlayer);
  object->DamageObject(DamageData(0.0f, 30.0f), ObjectRef());
  GameRules::Instance().mPlayerVsObjectDamage = rule;
  EXPECT_LT(object->mHP, 0.0f);
  EXPECT_EQ(mObjects->FindObject(object->mID), object) << "stays until the end of the step";
  mObjects->Calc(0.01f);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  EXPECT_EQ(mLog.Count("Unknown User destroyed object: plain"), 1u);
  // Death by damage and loss off the map have separate log lines; one death must not produce both.
  EXPECT_FALSE(mLog.Contains("unknown cause"));
}

TEST_F(ObjectManagerTest, ObjectErasedWhileWaitingToBeErasedIsFreedOnce)
{
  Object* doomed = Place("plain", Fpt3(5, 5, 0));
  Object* other = Place("plain", Fpt3(8, 8, 0));
  ASSERT_NE(doomed, nullptr);
  ASSERT_NE(other, nullptr);
  int32_t otherID = other->mID;
  // The lethal hit only queues the object for the end of the step; the direct delete that follows
  // frees it at once and must also take it out of that queue.
  doomed->DamageObject(DamageData(0.0f, 100.0f), ObjectRef());
  mObjects->DeleteObject(doomed);
  EXPECT_EQ(mObjects->GetObjectCount(), 1u);
  // The first step would free the object again if it were still queued; the second shows that
  // nothing was left over for later.
  mObjects->Calc(0.01f);
  mObjects->Calc(0.01f);
  EXPECT_EQ(mObjects->GetObjectCount(), 1u);
  EXPECT_EQ(mObjects->FindObject(otherID), other);
}

TEST_F(ObjectManagerTest, ObjectsDeletedFromAnyPlaceInTheListLeaveTheOthersWhole)
{
  std::vector<Object*> placed;
  for (float x : {2.0f, 6.0f, 10.0f, 14.0f, 18.0f})
  {
    placed.push_back(Place("plain", Fpt3(x, 5, 0)));
    ASSERT_NE(placed.back(), nullptr);
  }
  // The second first: the last takes its place; then that one, from its new place; then the first.
  for (size_t gone : {1u, 4u, 0u})
  {
    // With the last entry filling each gap, the list 0 1 2 3 4 becomes 0 4 2 3, then 0 3 2, then 2
    // 3. An object whose stored place was not updated when it moved would make the next delete hit
    // the wrong entry.
    mObjects->DeleteObject(placed[gone]);
    placed[gone] = nullptr;
  }
  std::vector<Object*> listed;
  for (const std::unique_ptr<Object>& object : mObjects->Objects())
    listed.push_back(object.get());
  const std::vector<Object*> kept = {placed[2], placed[3]};
  // Deleting changes the order, so only membership is compared; passing both ends of both ranges
  // makes a difference in length fail too.
  EXPECT_TRUE(std::is_permutation(listed.begin(), listed.end(), kept.begin(), kept.end()));
  for (Object* object : kept)
    EXPECT_EQ(mObjects->FindObject(object->mID), object);
  // Object 3 is now the last entry itself, the case where there is no other object to move into
  // the gap.
  mObjects->DeleteObject(placed[3]);
  ASSERT_EQ(mObjects->GetObjectCount(), 1u);
  EXPECT_EQ(mObjects->Objects().front().get(), placed[2]);
}

// mSetUp brings a freshly placed object of type mType into the wanted state before the question is
// asked.
struct PickupCase
{
  const char* mName;
  const char* mType;
  std::function<void(Object&)> mSetUp;
  const char* mRefusal; // empty: may be picked up
};

class ObjectPickupTest : public ObjectTestWorld, public testing::WithParamInterface<PickupCase>
{
};

// A non-empty stack that serves as fuel, as container contents and as the thrown item.
InventoryObject Fuel()
{
  InventoryObject fuel(eMaterial);
  fuel.mTypeID = ObjectID(eMaterial, 3);
  fuel.mCount = 2.0f;
  return fuel;
}

// Reasons are tested in a fixed order. A furnace that is active, fuelled and has a recipe reports
// only that it is active; one that is idle with fuel and a recipe reports the fuel, and the recipe
// only once the fuel is gone.
TEST_P(ObjectPickupTest, RefusesWithTheTextOfTheFirstReason)
{
  const PickupCase& c = GetParam();
  Object* object = Place(c.mType, Fpt3(5, 5, 0));
  ASSERT_NE(object, nullptr);
  c.mSetUp(*object);
  EXPECT_EQ(object->PickupRefusal(), c.mRefusal);
  // The yes-or-no answer must agree with the text, and is asked here without a player.
  EXPECT_EQ(object->CanPickup(nullptr), std::string(c.mRefusal).empty());
}

// Gives back a set-up function that holds copies of the arguments, so it stays valid after this
// call returns. The cast is unchecked: use it only in cases whose type is a furnace. A recipe of
// -1 means none is chosen.
auto Furnace(uint32_t state, bool fuel, int32_t recipe)
{
  return [=](Object& object) {
    auto& furnace = static_cast<FurnaceObject&>(object);
    furnace.mState = state;
    if (fuel)
      furnace.mFuel.mItem = Fuel();
    furnace.mRecipe = recipe;
  };
}

auto Generator(uint32_t state, bool fuel)
{
  return [=](Object& object) {
    auto& generator = static_cast<GeneratorObject&>(object);
    generator.mState = state;
    if (fuel)
      generator.mFuel.mItem = Fuel();
  };
}

// Works for chest and crate alike, as both are container objects; the type decides whether
// contents block the pickup.
void Filled(Object& object)
{
  static_cast<ContainerObject&>(object).mContents.AddObject(Fuel());
}

// The battery with state 3 shows that a non-zero state alone is no reason to refuse: what a state
// means depends on the object's class.
INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectPickupTest,
    testing::Values(PickupCase{"Plain", "plain", [](Object&) {}, ""},
                    PickupCase{"Battery", "battery", [](Object& o) { o.mState = 3; }, ""},
                    PickupCase{"ActiveGenerator", "generator", Generator(1, true), "Can not pick up active generator"},
                    PickupCase{"FuelledGenerator", "generator", Generator(0, true), "Empty fuel first"},
                    PickupCase{"IdleGenerator", "generator", Generator(0, false), ""},
                    PickupCase{"SmeltingFurnace", "furnace", Furnace(1, true, 2), "Can not pick up active furnace"},
                    PickupCase{"FinishedFurnace", "furnace", Furnace(2, true, 2), "Take output first"},
                    PickupCase{"FuelledFurnace", "furnace", Furnace(0, true, 2), "Empty fuel first"},
                    PickupCase{"FurnaceWithMaterials", "furnace", Furnace(0, false, 2), "Empty materials first"},
                    PickupCase{"WaitingFurnace", "furnace", Furnace(3, false, -1), ""},
                    PickupCase{"FullChest", "chest", &Filled, "Empty container first"},
                    PickupCase{"EmptyChest", "chest", [](Object&) {}, ""},
                    PickupCase{"FullTransparentCrate", "crate", &Filled, ""}),
    [](const testing::TestParamInfo<PickupCase>& info) { return info.param.mName; });

TEST_F(ObjectManagerTest, TypeIndexBeyondTheTypesGivesNullAndALogLine)
{
  // Indices run from 0 to the count less one, so the count itself is the first invalid index.
  uint32_t beyond = mObjects->GetTypeCount();
  EXPECT_EQ(mObjects->CreateObject(beyond), nullptr);
  EXPECT_EQ(mObjects->GetObjectData(beyond), nullptr);
  // UINT32_MAX is also what a failed name lookup returns, so an unchecked lookup result passed on
  // to CreateObject ends in null.
  EXPECT_EQ(mObjects->CreateObject(UINT32_MAX), nullptr);
  EXPECT_TRUE(mLog.Contains("No object type " + std::to_string(beyond)));
  EXPECT_EQ(mObjects->GetObjectTypeID("no such thing"), UINT32_MAX);
  EXPECT_TRUE(mLog.Contains("Could not find object type: no such thing"));
}

TEST_F(ObjectManagerTest, EachClassGetsItsObjectAndTheTypesHP)
{
  EXPECT_NE(dynamic_cast<FurnaceObject*>(mObjects->CreateObject(Type("furnace"))), nullptr);
  EXPECT_NE(dynamic_cast<ContainerObject*>(mObjects->CreateObject(Type("chest"))), nullptr);
  EXPECT_NE(dynamic_cast<GeneratorObject*>(mObjects->CreateObject(Type("generator"))), nullptr);
  Object* tree = mObjects->CreateObject(Type("tree"));
  // The exact type is compared, because a cast to Object would succeed for every derived class as
  // well.
  EXPECT_EQ(typeid(*tree), typeid(Object));
  EXPECT_FLOAT_EQ(tree->mHP, 30.0f);
  // Never published: deleted at the end of the step, with a log line.
  mObjects->Calc(0.01f);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  EXPECT_TRUE(mLog.Contains("was created but never placed"));
}

TEST_F(ObjectManagerTest, PositionsThatAreNotFiniteOrFarOutsideAreRefused)
{
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // NaN and infinities in different axes, then two finite positions that lie too far out. Five
  // positions, each of which must leave one log line.
  for (Fpt3 position : {Fpt3(kNaN, 0, 0), Fpt3(0, kInf, 0), Fpt3(0, 0, -kInf), Fpt3(1e9f, 0, 0), Fpt3(0, 0, 400)})
  {
    EXPECT_EQ(Place("plain", position), nullptr);
    EXPECT_EQ(mObjects->GetObjectCount(), 0u);
    // The root grows by doubling until it holds a position, which no number of doublings achieves
    // for an infinite one; the refusal has to come before the tree is touched.
    EXPECT_EQ(mObjects->Root().mHalfSize, ObjectManager::kRootHalfSize) << "the root never grows for them";
  }
  EXPECT_EQ(mLog.Count("Refused a new plain at"), 5u);
}

TEST_F(ObjectManagerTest, ObjectWithoutAModelKeepsRadiusOneAndIsLogged)
{
  uint32_t type = AddType("ghost", ObjectClass::eNormal, [](ObjectData& t) { t.mModelName = "missing.tkel"; });
  Object* object = mObjects->CreateObject(type);
  object->mModelView.mPos = Fpt3(5, 5, 0);
  // A missing model is no ground for refusal: the object is placed with its default radius and
  // still gets an id.
  ASSERT_TRUE(mObjects->NewObject(object));
  EXPECT_EQ(object->mRadius, 1.0f);
  EXPECT_NE(object->mID, 0);
  EXPECT_TRUE(mLog.Contains("Could not load model: missing.tkel"));
}

TEST_F(ObjectManagerTest, ResolvedRadiusIsTheModelsTimesTheScale)
{
  Object* object = mObjects->CreateObject(Type("plain"));
  // The scale is set after creation and before NewObject, so the radius must be worked out on
  // placing, not on creating.
  object->mScale = 3.0f;
  object->mModelView.mPos = Fpt3(5, 5, 0);
  ASSERT_TRUE(mObjects->NewObject(object));
  EXPECT_FLOAT_EQ(object->mRadius, kModelRadius * 3.0f);
}
struct ThrowCase
{
  const char* mName;
  const char* mDropType; // the default ammo object
  bool mThrown;
};

class ObjectThrowTest : public ObjectTestWorld, public testing::WithParamInterface<ThrowCase>
{
};

TEST_P(ObjectThrowTest, ThrownItemFliesOffInADropContainerOfTheDefaultType)
{
  const ThrowCase& c = GetParam();
  // The lookup ignores case, as "CRATE" finds the crate type. A type that exists but is no
  // container, like the furnace, is as useless here as an unknown name.
  mObjects->SetDefaultAmmoObject(c.mDropType);
  InventoryObject item = Fuel();
  EXPECT_EQ(mObjects->ThrowItem(item, Fpt3(5, 5, 10), Fpt3(4, 0, 3)) != nullptr, c.mThrown);
  // A refused throw must not leave a half-made container behind.
  ASSERT_EQ(mObjects->GetObjectCount(), c.mThrown ? 1u : 0u);
  if (!c.mThrown)
  {
    EXPECT_TRUE(mLog.Contains("Items cannot be thrown: the drop container '" + std::string(c.mDropType) + "'"));
    return;
  }
  auto* container = dynamic_cast<ContainerObject*>(mObjects->Objects().front().get());
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->mContents.GetObjectCount(), 1u);
  EXPECT_TRUE(container->mMoving);
  // Thrown up at 3 from z = 10, it lands after about 0.8 seconds, well within the two simulated.
  Simulate(2.0f);
  EXPECT_FALSE(container->mMoving);
  EXPECT_GT(container->Position().mX, 5.0f) << "it flew off";
  EXPECT_EQ(container->Position().mZ, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Objects, ObjectThrowTest,
                         testing::Values(ThrowCase{"IntoAChest", "chest", true},
                                         ThrowCase{"IntoACrate", "CRATE", true},
                                         ThrowCase{"NoSuchType", "sack", false},
                                         ThrowCase{"NotAContainer", "furnace", false}),
                         [](const testing::TestParamInfo<ThrowCase>& info) { return info.param.mName; });

TEST_F(ObjectManagerTest, DroppedBuildingStandsTurnedWithItsScaleAndHealth)
{
  WorldObject building;
  // A carried building names its object type by index, in the id part of its type id.
  building.mTypeID = ObjectID(eWorldObject, int32_t(Type("furnace")));
  building.mScale = 1.25f;
  building.mHealth = 42.0f;
  ASSERT_NE(mObjects->DropBuilding(building, Fpt3(5, 6, 3), 1.5707964f), nullptr);
  Object* placed = mObjects->Objects().front().get();
  EXPECT_NE(dynamic_cast<FurnaceObject*>(placed), nullptr);
  EXPECT_EQ(placed->Position(), Fpt3(5, 6, 3));
  // A quarter turn about the vertical axis swings the right vector from x onto y.
  EXPECT_NEAR(placed->mModelView.mRight.mY, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(placed->mScale, 1.25f);
  EXPECT_FLOAT_EQ(placed->mHP, 42.0f);

  // An index beyond the types is refused without disturbing the building already placed.
  building.mTypeID = ObjectID(eWorldObject, 999);
  EXPECT_EQ(mObjects->DropBuilding(building, Fpt3(5, 6, 3), 0.0f), nullptr);
  EXPECT_EQ(mObjects->GetObjectCount(), 1u);
}
} // namespace
