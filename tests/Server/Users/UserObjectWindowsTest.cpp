// The windows of smelters, generators and containers, harvesting and pickups, as the user
// receives the messages: what a window action changes in the object and the inventory, the texts
// of its refusals, and the reach every choice and action must lie within.

#include "UserInteractFixture.h"

#include "Shared/Content/MaterialData.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/UserMessages.h"

namespace
{
// Sets up fuel and capacities for the windows and wraps their messages, sent by the first user. In
// Target the last argument is the action: 0 harvests, 1 picks up, 2 opens the window.
class UserObjectWindowsTest : public UserInteractFixture
{
protected:
  void SetUp() override
  {
    // The base must run first, because it creates the object types and materials changed below.
    UserInteractFixture::SetUp();
    Adjust("furnace", [](ObjectData& type) {
      type.mCapacityRecipe = 10.0f;
      type.mCapacityFuel = 100.0f;
      type.mFuelUsage = 1.0f;
    });
    Adjust("generator", [](ObjectData& type) { type.mCapacityFuel = 8.0f; });
    const_cast<MaterialData*>(mMaterials.GetMaterial(Item("Log").mID))->mFuelValue = 4.0f;
  }
  void Adjust(const std::string& name, const std::function<void(ObjectData&)>& change)
  {
    // Changes the shared type in place, so objects already standing in the world follow it too.
    // The type must exist, since the result is dereferenced unchecked.
    change(*const_cast<ObjectData*>(mObjects->GetObjectData(Type(name))));
  }
  // The recipe is shared as well, so a change lasts until the test sets it back.
  RecipeData& Recipe() { return *const_cast<RecipeData*>(mMaterials.GetRecipe(0)); }
  template <class T>
  T& Open(const std::string& type, Fpt3 at = Fpt3(3, 0, 0.5f))
  {
    // The object's class must be the T asked for, because the cast below is not checked. The
    // window counts as open once the object is the user's interaction target.
    Object* object = TestObjectWorld::Place(type, at);
    Target(A(), 2, object->mID, 2);
    EXPECT_EQ(A().mInteractionTarget.Get<Object>(ObjectRef::eObject), object);
    return static_cast<T&>(*object);
  }
  // The sub-message picks the action: 0 sets the fuel, 1 the recipe and its number of runs, 2
  // starts, 3 takes the output. The defaults stand for no recipe and no fuel.
  void Smelter(uint8_t sub, int32_t recipe = -1, float amount = 0.0f, ObjectID fuel = ObjectID())
  {
    SmelterPacket packet;
    packet.mSub = sub;
    packet.mRecipe = recipe;
    packet.mAmount = amount;
    packet.mFuel = fuel;
    Send(A(), Encode(packet));
  }
  void Fuel(const std::string& name, float amount) { Smelter(0, -1, amount, Item(name)); }
  // An empty item with amount 0 is how the client asks for the fuel back.
  void RemoveFuel() { Smelter(0, -1, 0.0f, ObjectID()); }
  // Direction 1 puts a stack into the container and 0 takes one out; the stack is named by its
  // inventory id, not by its item type.
  void Transfer(uint8_t direction, uint32_t invID, float amount)
  {
    Send(A(), EncodeContainerTransfer(TransferPacket{direction, invID, amount}));
  }
};

TEST_F(UserObjectWindowsTest, AFurnaceSmeltsWithFuelAndItsOutputIsTaken)
{
  Give(A(), "Ore", 20);
  Give(A(), "Wood", 10);
  auto& furnace = Open<FurnaceObject>("furnace");
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eWindow, InteractMessages::eObjectWindow));
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eWindow, UserMessages::eFurnaceState)) << "the state follows at once";

  // Five runs asked for, 10 / 4 = 2.5 granted. The inputs leave the inventory when the recipe is
  // set, not at the start: 20 - 2.5 = 17.5 ore.
  Smelter(1, 0, 5.0f);
  EXPECT_EQ(furnace.mBatchAmount, 2.5f) << "a capacity of 10 holds 2.5 runs of size 4";
  EXPECT_EQ(Held(A(), "Ore"), 17.5f);
  Smelter(2);
  EXPECT_TRUE(Heard(A(), "Recipe requires fuel"));

  // 0.25 wood is worth 2.5 heat, and the batch needs 2 x 2.5 = 5, which is 0.5 wood.
  Fuel("Wood", 0.25f);
  Smelter(2);
  EXPECT_TRUE(Heard(A(), "Recipe requires 0.50 fuel")) << "2 heat x 2.5 runs, 10 a unit of wood";
  RemoveFuel();
  EXPECT_EQ(Held(A(), "Wood"), 10.0f) << "the client's Remove gives the fuel back";
  EXPECT_TRUE(furnace.mFuel.IsEmpty());
  // Now the amount would suffice but the wood's quality does not, so the refusal is about quality.
  // Setting it back to 1 lets the same fuel start the batch.
  Recipe().mHeatQuality = 3.0f;
  Fuel("Wood", 0.5f);
  Smelter(2);
  EXPECT_TRUE(Heard(A(), "Recipe requires 3 quality fuel."));
  Recipe().mHeatQuality = 1.0f;
  Smelter(2);
  ASSERT_EQ(furnace.mState, FurnaceObject::eSmelting) << "fuel worth exactly the need starts";
  Fuel("Wood", 1.0f);
  EXPECT_TRUE(Heard(A(), "Can not assign fuel to active smelter"));

  // At most 500 steps, or 5 seconds of simulated time, so a furnace that never finishes fails the
  // next check instead of hanging the test.
  for (int step = 0; step < 500 && furnace.mState != FurnaceObject::eFinished; ++step)
    Simulate(0.01f);
  ASSERT_EQ(furnace.mState, FurnaceObject::eFinished);
  // Recipe -1 clears the recipe, which is refused while finished output still lies in the furnace.
  Smelter(1, -1, 0.0f);
  EXPECT_TRUE(Heard(A(), "Remove output first"));
  Smelter(3);
  EXPECT_EQ(Held(A(), "Ingot"), 2.5f);
  // The statistics count the runs times the recipe's size, 2.5 x 4 = 10, not the 2.5 ingots
  // received.
  EXPECT_EQ(PlayerOf(A()).mRoundStats.mSmeltedAmount, 10.0f);
  EXPECT_EQ(PlayerOf(A()).mLifetimeStats.mSmeltedAmount, 10.0f);
  EXPECT_EQ(furnace.mState, FurnaceObject::eIdle);
  EXPECT_EQ(furnace.mRecipe, -1);
}

TEST_F(UserObjectWindowsTest, RecipeAmountsAreCutToCapacityAndPower)
{
  struct Case
  {
    const char* mWhat;
    bool mIntegral;
    float mPowerMax;
    float mPower;
    float mAsked;
    float mTaken; // 0: nothing bound
    const char* mText;
  };
  // Capacity allows 10 / 4 = 2.5 runs, or 2 if only whole ones count. Power allows 50 / 100 = 0.5
  // run, which a whole-run recipe cuts to 0 and so refuses. A furnace without power binds nothing
  // and sends no text, and one ore is too little for two runs.
  const Case cases[] = {
    {"capacity", false, 0, 0, 5, 2.5f, nullptr},
    {"capacity, whole runs", true, 0, 0, 5, 2.0f, nullptr},
    {"power capacity below one whole run", true, 50, 100, 1, 0.0f,
     "Object does not have enough power capacity to complete this recipe"},
    {"power capacity, part runs", false, 50, 100, 1, 0.5f, nullptr},
    {"powered recipe on a powerless smelter", false, 0, 100, 1, 0.0f, nullptr},
    {"more than the inputs held", false, 0, 0, 2, 0.0f, "Insufficient input ingredients"},
  };
  auto& furnace = Open<FurnaceObject>("furnace");
  for (const Case& c : cases)
  {
    Give(A(), "Ore", std::string(c.mWhat) == "more than the inputs held" ? 1.0f : 20.0f);
    float ore = Held(A(), "Ore");
    Recipe().mIsIntegralRecipe = c.mIntegral;
    Recipe().mPower = c.mPower;
    // The open furnace picks this up at once, so the same object serves every case.
    Adjust("furnace", [&](ObjectData& type) { type.mPowerMax = c.mPowerMax; });
    Smelter(1, 0, c.mAsked);
    EXPECT_EQ(furnace.mBatchAmount, c.mTaken) << c.mWhat;
    // A run uses one ore, so the inventory falls by exactly the number of runs taken.
    EXPECT_EQ(Held(A(), "Ore"), ore - c.mTaken) << c.mWhat;
    if (c.mText != nullptr)
    {
      EXPECT_TRUE(Heard(A(), c.mText)) << c.mWhat;
    }
    Smelter(1, -1, 0.0f);
    EXPECT_EQ(Held(A(), "Ore"), ore) << c.mWhat << ": clearing the recipe gives the inputs back";
    // Giving a negative amount empties the inventory for the next case. It must follow the
    // clearing of the recipe, which returns the ore first.
    Give(A(), "Ore", -ore);
  }
  Smelter(1, 99, 1.0f);
  EXPECT_EQ(furnace.mRecipe, -1) << "a recipe beyond the list is ignored";
}

TEST_F(UserObjectWindowsTest, AGeneratorSwapsItsFuelAndGivesItBack)
{
  Give(A(), "Wood", 5);
  Give(A(), "Log", 20);
  auto& generator = Open<GeneratorObject>("generator");
  // The first field picks the action: 0 switches the generator, 1 sets its fuel, 2 takes the fuel
  // out. Without fuel the switch is refused with a text.
  Send(A(), Encode(GeneratorPacket{0, true, 0, 0}));
  EXPECT_TRUE(Heard(A(), "Generator needs fuel to start"));
  Send(A(), Encode(GeneratorPacket{1, false, InvID(A(), "Wood"), 3.0f}));
  EXPECT_EQ(generator.mFuel.mItem.mCount, 3.0f);
  // Other fuel replaces the old: the 3 wood come back to make 5 again, then the logs fill the
  // capacity of 8.
  Send(A(), Encode(GeneratorPacket{1, false, InvID(A(), "Log"), 0.0f}));
  EXPECT_EQ(Held(A(), "Wood"), 5.0f) << "the old fuel comes back first";
  EXPECT_EQ(generator.mFuel.mItem.mTypeID, Item("Log"));
  EXPECT_EQ(generator.mFuel.mItem.mCount, 8.0f) << "0 or less: as much as fits";
  Send(A(), Encode(GeneratorPacket{1, false, InvID(A(), "Log"), 5.0f}));
  EXPECT_EQ(generator.mFuel.mItem.mCount, 8.0f) << "a full slot takes no more";
  // An inventory id the player does not hold changes nothing, so the generator still has its logs
  // and starts on the next message.
  Send(A(), Encode(GeneratorPacket{1, false, 424242, 5.0f}));
  Send(A(), Encode(GeneratorPacket{0, true, 0, 0}));
  EXPECT_EQ(generator.mState, 1u);
  // The fuel can be taken out of a generator that is switched on, and the 8 logs make 20 again.
  Send(A(), Encode(GeneratorPacket{2, false, 0, 0}));
  EXPECT_TRUE(generator.mFuel.IsEmpty());
  EXPECT_EQ(Held(A(), "Log"), 20.0f);
}

TEST_F(UserObjectWindowsTest, ContainersTakeAndGiveWhatIsThere)
{
  Give(A(), "Ore", 3);
  auto& chest = Open<ContainerObject>("chest");
  // A request may exceed the stack by up to one: with 3 held, 5 is refused, while 4 passes and
  // moves the 3 there are.
  Transfer(1, InvID(A(), "Ore"), 5.0f);
  EXPECT_EQ(Held(A(), "Ore"), 3.0f) << "more than the stack and one: nothing";
  Transfer(1, InvID(A(), "Ore"), 4.0f);
  EXPECT_EQ(Held(A(), "Ore"), 0.0f);
  ASSERT_EQ(chest.mContents.GetObjectCount(), 1u);
  // In the container the stack has an inventory id that has to be read from its contents before
  // anything can be taken out.
  uint32_t stack = chest.mContents.GetObjectAt(0)->mInvID;
  Transfer(0, stack, 1.0f);
  EXPECT_EQ(Held(A(), "Ore"), 1.0f);
  Transfer(0, 424242, 1.0f);
  EXPECT_EQ(Held(A(), "Ore"), 1.0f);

  // A dropped bundle takes nothing in and goes with its last stack.
  AddType("sack", ObjectClass::eContainer, [](ObjectData& type) { type.mNonPhysicalContainer = true; });
  auto& bundle = static_cast<ContainerObject&>(*TestObjectWorld::Place("sack", Fpt3(-3, 0, 0.5f)));
  bundle.mContents.AddInv(Item("Berry"), 2.0f);
  // Copied now, because the container is destroyed with its last stack and the reference must not
  // be used after that.
  int32_t id = bundle.mID;
  Target(A(), 2, id, 2);
  Transfer(1, InvID(A(), "Ore"), 1.0f);
  EXPECT_TRUE(Heard(A(), "Can not add items to this container"));
  Transfer(0, bundle.mContents.GetObjectAt(0)->mInvID, 2.0f);
  EXPECT_EQ(Held(A(), "Berry"), 2.0f);
  EXPECT_EQ(mObjects->FindObject(id), nullptr);
  // The user's target is cleared together with the object, so it does not point at something that
  // is gone.
  EXPECT_EQ(A().mInteractionTarget.GetKind(), ObjectRef::eNone);
}

TEST_F(UserObjectWindowsTest, ChoicesAndActionsOutOfReachAreIgnored)
{
  Object* far = TestObjectWorld::Place("furnace", Fpt3(100, 0, 0.5f));
  Target(A(), 2, far->mID, 2);
  EXPECT_EQ(A().mInteractionTarget.GetKind(), ObjectRef::eNone);
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eWindow, InteractMessages::eCloseMenu));
  // Neither id 0 nor an id that no object has becomes a target.
  Target(A(), 2, 0, 2);
  Target(A(), 2, 424242, 2);
  EXPECT_EQ(A().mInteractionTarget.GetKind(), ObjectRef::eNone);

  // A window opened near by ignores actions once the player has walked away.
  Give(A(), "Ore", 4);
  auto& furnace = Open<FurnaceObject>("furnace");
  // The window stays open, but every action checks the reach again, so the recipe is not set and
  // the ore is not taken.
  PlayerOf(A()).SetPosition(Fpt3(90, 0, 1));
  Smelter(1, 0, 1.0f);
  EXPECT_EQ(furnace.mRecipe, -1);
  EXPECT_EQ(Held(A(), "Ore"), 4.0f);
}

TEST_F(UserObjectWindowsTest, ATreeFallsAfterFourChopsAndABushAfterTwoPicks)
{
  AddType("tree4", ObjectClass::eHarvestable, [](ObjectData& type) {
    type.mHP = 100.0f;
    type.mHarvestActionCount = 4.0f;
    type.mHarvestAmount = 10.0f;
    type.mHarvestResult = "Log";
    type.mHarvestEndurance = 1.0f;
  });
  Object* tree = TestObjectWorld::Place("tree4", Fpt3(3, 0, 0.5f));
  // The id is kept because the tree no longer exists after the fourth chop, when its pointer must
  // not be used.
  int32_t id = tree->mID;
  // Each chop takes 100 / 4 = 25 hit points.
  for (float hp : {75.0f, 50.0f, 25.0f})
  {
    Target(A(), 2, id, 0);
    EXPECT_EQ(tree->mHP, hp);
    EXPECT_EQ(Held(A(), "Log"), 0.0f) << "a tree yields only when it falls";
  }
  Target(A(), 2, id, 0);
  EXPECT_EQ(Held(A(), "Log"), 10.0f);
  EXPECT_EQ(mObjects->FindObject(id), nullptr);
  EXPECT_TRUE(Heard(A(), "You have received: Log x 10.0 (Total: 10.0)"));

  AddType("bush", ObjectClass::eHarvestable, [](ObjectData& type) {
    // Picking yields at every action, not only at the last: 10 / 2 picks = 5 each.
    type.mHarvestType = HarvestType::ePick;
    type.mHarvestActionCount = 2.0f;
    type.mHarvestAmount = 10.0f;
    type.mHarvestResult = "Berry";
    type.mHarvestEndurance = 0.0f;
  });
  Object* bush = TestObjectWorld::Place("bush", Fpt3(3, 0, 0.5f));
  id = bush->mID;
  // The four chops cost endurance, and the yield depends on it, so it is put back to full.
  PlayerOf(A()).mEndurance = 100.0f;
  Target(A(), 2, id, 0);
  EXPECT_FLOAT_EQ(Held(A(), "Berry"), 5.0f) << "half the amount at full endurance";
  // A pick that spends the last endurance.
  Adjust("bush", [](ObjectData& type) { type.mHarvestEndurance = 10.0f; });
  // The cost of 10 is taken before the yield is worked out, so the pick counts as done at 0
  // endurance: 5 x 0.3 = 1.5, and 6.5 in total.
  PlayerOf(A()).mEndurance = 10.0f;
  Target(A(), 2, id, 0);
  EXPECT_FLOAT_EQ(Held(A(), "Berry"), 6.5f) << "0.3 of the half at no endurance";
  EXPECT_EQ(mObjects->FindObject(id), nullptr);
}

TEST_F(UserObjectWindowsTest, HarvestRefusalsTellWhyAndTirednessStillCosts)
{
  AddType("oak", ObjectClass::eHarvestable, [](ObjectData& type) {
    type.mHarvestTool = "Axe";
    type.mHarvestToolLevel = 1;
    type.mHarvestResult = "Log";
  });
  AddType("shrub", ObjectClass::eHarvestable, [](ObjectData& type) {
    type.mHarvestEndurance = 6.0f;
    type.mHarvestResult = "Log";
  });
  Object* oak = TestObjectWorld::Place("oak", Fpt3(3, 0, 0.5f));
  Target(A(), 2, oak->mID, 0);
  EXPECT_TRUE(Heard(A(), "Can not harvest this object. Need level 1 Axe tool."));
  EXPECT_NE(mObjects->FindObject(oak->mID), nullptr);

  Object* shrub = TestObjectWorld::Place("shrub", Fpt3(-3, 0, 0.5f));
  // Too little for the cost of 6, yet the attempt still uses up the 5 and stops at 0 instead of
  // going below. The shrub keeps its hit points.
  PlayerOf(A()).mEndurance = 5.0f;
  Target(A(), 2, shrub->mID, 0);
  EXPECT_EQ(PlayerOf(A()).mEndurance, 0.0f);
  EXPECT_TRUE(Heard(A(), "You are too exhausted to perform this action")) << "5 is not above 0.9 x 6";
  EXPECT_EQ(shrub->mHP, 30.0f);

  // Endurance is 0 here, so hearing the noclip text shows that noclip is checked before tiredness.
  A().mNoclip = true;
  Target(A(), 2, shrub->mID, 0);
  EXPECT_TRUE(Heard(A(), "Can not harvest object while in noclip"));
}

TEST_F(UserObjectWindowsTest, BuildingsGoIntoTheInventoryOrTheHands)
{
  AddType("statue", ObjectClass::eNormal, [](ObjectData& type) { type.mCanBeStored = false; });
  Object* plain = TestObjectWorld::Place("plain", Fpt3(3, 0, 0.5f));
  Target(A(), 2, plain->mID, 1);
  ASSERT_EQ(PlayerOf(A()).mWorldObjects.size(), 1u);
  EXPECT_EQ(PlayerOf(A()).mWorldObjects[0].mTypeID.mID, Type("plain"));
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  // Picking up a building costs 10 endurance.
  EXPECT_EQ(PlayerOf(A()).mEndurance, 90.0f);

  Object* statue = TestObjectWorld::Place("statue", Fpt3(3, 0, 0.5f));
  Target(A(), 2, statue->mID, 1);
  // A type that can not be stored goes into the hands and is not added to the stored buildings.
  ASSERT_TRUE(PlayerOf(A()).mCarried);
  EXPECT_EQ(PlayerOf(A()).mCarried->mTypeID.mID, Type("statue"));
  EXPECT_TRUE(WaitReceived(A(), UserMessages::eInventoryItems, InteractMessages::eCarriedObject));
  Object* second = TestObjectWorld::Place("statue", Fpt3(3, 0, 0.5f));
  Target(A(), 2, second->mID, 1);
  EXPECT_EQ(mObjects->FindObject(second->mID), second) << "one building in the hands at a time";

  A().mNoclip = true;
  Target(A(), 2, second->mID, 1);
  EXPECT_TRUE(Heard(A(), "Can not pick up object while in noclip"));
}

TEST_F(UserObjectWindowsTest, EmptyNonPhysicalContainersGoWhenTouched)
{
  AddType("sack", ObjectClass::eContainer, [](ObjectData& type) { type.mNonPhysicalContainer = true; });
  // Harvesting and opening both remove an empty sack; picking it up is tried separately below
  // because that costs endurance.
  for (int32_t action : {0, 2})
  {
    Object* sack = TestObjectWorld::Place("sack", Fpt3(3, 0, 0.5f));
    Target(A(), 2, sack->mID, action);
    EXPECT_EQ(mObjects->GetObjectCount(), 0u) << action;
  }
  EXPECT_EQ(PlayerOf(A()).mEndurance, 100.0f) << "looking costs nothing";
  EXPECT_TRUE(Heard(A(), "Container was empty"));
  Object* sack = TestObjectWorld::Place("sack", Fpt3(3, 0, 0.5f));
  // One below the cost of 10: the pickup is refused and the sack stays. Exactly 10 is enough and
  // leaves 0.
  PlayerOf(A()).mEndurance = 9.0f;
  Target(A(), 2, sack->mID, 1);
  EXPECT_TRUE(Heard(A(), "You are too exhausted to pickup this container"));
  EXPECT_EQ(mObjects->GetObjectCount(), 1u);
  PlayerOf(A()).mEndurance = 10.0f;
  Target(A(), 2, sack->mID, 1);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  EXPECT_EQ(PlayerOf(A()).mEndurance, 0.0f);

  // A transparent bundle with something in it is picked up whatever the action: its contents come,
  // the bundle itself does not.
  auto* bundle = static_cast<ContainerObject*>(TestObjectWorld::Place("crate", Fpt3(3, 0, 0.5f)));
  bundle->mContents.AddInv(Item("Berry"), 4.0f);
  PlayerOf(A()).mEndurance = 50.0f;
  // The action is opening, yet the bundle is emptied into the inventory and disappears.
  Target(A(), 2, bundle->mID, 2);
  EXPECT_EQ(Held(A(), "Berry"), 4.0f);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  // Unlike a building, the bundle leaves no stored object behind.
  EXPECT_TRUE(PlayerOf(A()).mWorldObjects.empty());
}
} // namespace

namespace
{
TEST_F(UserObjectWindowsTest, AnOpenWindowIsRefreshedEveryFifthOfASecond)
{
  Open<ContainerObject>("chest");
  auto contents = [&] { return Received(A(), UserMessages::eWindow, UserMessages::eContainerContents); };
  ASSERT_TRUE(PollUntil([&] { return contents() == 1; }));
  // 0.15 is short of the 0.2 seconds between refreshes; with the next 0.1 the sum is 0.25 and the
  // contents are sent a second time.
  mUsers->StreamMaps(0.15f);
  EXPECT_EQ(contents(), 1u);
  mUsers->StreamMaps(0.1f);
  EXPECT_TRUE(PollUntil([&] { return contents() == 2; }));
  Send(A(), PacketData(std::vector<uint8_t>{eInteract, eCloseMenu}.data(), 2));
  // Long enough by itself for another refresh, so an unchanged count means that the closed window
  // is no longer updated.
  mUsers->StreamMaps(0.25f);
  EXPECT_EQ(contents(), 2u) << "stopping the interaction closes the window";
}
} // namespace
