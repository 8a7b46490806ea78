// Power in the processing step: draws shared among sources level by level, a generator burning
// fuel for a furnace and a battery, the battery feeding the furnace once the fuel is gone, and
// fuel or recipes that cannot work.

#include "ObjectTestWorld.h"

#include "Server/Objects/BatteryObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Power/WiringManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"

namespace
{
class ObjectPowerTest : public ObjectTestWorld
{
protected:
  void SetUp() override
  {
    ObjectTestWorld::SetUp();
    auto* air = new MaterialData();
    air->mName = air->mEditorName = "Air";
    mMaterials.AddMaterial(air);
    auto* coal = new MaterialData();
    coal->mName = coal->mEditorName = "Coal";
    coal->mFuelValue = 100.0f;
    mMaterials.AddMaterial(coal);
    auto* rock = new MaterialData();
    rock->mName = rock->mEditorName = "Rock";
    mMaterials.AddMaterial(rock);
    auto* recipe = new RecipeData();
    recipe->mName = "Powered";
    recipe->mPower = 8.0f;
    recipe->mTime = 1000.0f;
    mMaterials.AddRecipe(recipe);
    gMaterials = &mMaterials;
    mWiring = std::make_unique<WiringManager>(*mObjects);
    gWiring = mWiring.get();
    for (const char* name : {"generator", "battery"})
    {
      auto* type = const_cast<ObjectData*>(mObjects->GetObjectData(Type(name)));
      type->mPowerSource = true;
      type->mPowerMax = 10.0f;
      type->mCapacityFuel = 100.0f;
      type->mIdleFuelUsage = 1.0f;
    }
  }
  void TearDown() override
  {
    StopWorld();
    gWiring = nullptr;
    mWiring.reset();
    gMaterials = nullptr;
  }

  // A new network holding the objects.
  PowerNetwork& Join(std::initializer_list<Object*> objects)
  {
    PowerNetwork* network = mWiring->CreateNetwork();
    for (Object* object : objects)
    {
      object->mNetwork = network;
      network->AddObject(*object);
    }
    return *network;
  }
  GeneratorObject& Generator(Fpt3 at, float fuel)
  {
    auto& generator = static_cast<GeneratorObject&>(*TestObjectWorld::Place("generator", at));
    generator.mFuel.mItem = InventoryObject(eMaterial);
    generator.mFuel.mItem.mTypeID.mID = uint32_t(mMaterials.GetMaterialID("Coal"));
    generator.mFuel.mItem.mCount = fuel;
    generator.mState = 1;
    return generator;
  }

  MaterialManager mMaterials;
  std::unique_ptr<WiringManager> mWiring;
};
} // namespace

TEST_F(ObjectPowerTest, DrawsShareLevelByLevel)
{
  struct Case
  {
    const char* what;
    float available[3]; // two generators, one battery
    float draw;
    bool had;
    float left[3];
  };
  const Case cases[] = {
    {"in proportion", {10, 30, 0}, 20, true, {5, 15, 0}},
    {"generators first, then the battery", {10, 20, 40}, 50, true, {0, 0, 20}},
    {"too little: all is taken", {10, 20, 0}, 50, false, {0, 0, 0}},
    {"nothing wanted", {10, 20, 0}, 0, true, {10, 20, 0}},
  };
  Object* sources[3] = {TestObjectWorld::Place("generator", Fpt3(0, 0, 1)),
                        TestObjectWorld::Place("generator", Fpt3(4, 0, 1)),
                        TestObjectWorld::Place("battery", Fpt3(8, 0, 1))};
  PowerNetwork& network = Join({sources[0], sources[1], sources[2]});
  for (const Case& c : cases)
  {
    for (int i = 0; i < 3; ++i)
      sources[i]->mPowerAvailable = c.available[i];
    EXPECT_EQ(network.DrawPower(c.draw, Object::kOrdinaryConsumerLevel), c.had) << c.what;
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(sources[i]->mPowerAvailable, c.left[i]) << c.what << " source " << i;
  }
  sources[0]->mPowerAvailable = sources[1]->mPowerAvailable = 0.0f;
  sources[2]->mPowerAvailable = 40.0f;
  EXPECT_FALSE(network.DrawPower(5, BatteryObject::kConsumerLevel)) << "a battery never draws from a battery";
  EXPECT_FLOAT_EQ(sources[2]->mPowerAvailable, 40.0f);
}

TEST_F(ObjectPowerTest, GeneratorPowersFurnaceAndBatteryThenTheBatteryTakesOver)
{
  GeneratorObject& generator = Generator(Fpt3(0, 0, 1), 0.05f);
  auto& battery = static_cast<BatteryObject&>(*TestObjectWorld::Place("battery", Fpt3(4, 0, 1)));
  auto& furnace = static_cast<FurnaceObject&>(*TestObjectWorld::Place("furnace", Fpt3(8, 0, 1)));
  furnace.mRecipe = 0;
  furnace.mBatchAmount = 1.0f;
  furnace.mState = FurnaceObject::eSmelting;
  mObjects->EnableProcessing(generator);
  mObjects->EnableProcessing(battery);
  mObjects->EnableProcessing(furnace);
  Join({&generator, &battery, &furnace});

  Simulate(1.0f, 0.1f);
  EXPECT_EQ(furnace.mState, FurnaceObject::eSmelting);
  EXPECT_GT(furnace.mProgress, 0.0f);
  EXPECT_GT(battery.mCharge, 1.0f) << "the 2 the furnace leaves charge it";
  EXPECT_EQ(generator.mState, 1u);

  for (int step = 0; step < 100 && generator.mState == 1; ++step)
    Simulate(0.1f, 0.1f);
  EXPECT_EQ(generator.mState, 0u) << "the fuel is gone";
  Simulate(0.2f, 0.1f);
  EXPECT_TRUE(generator.mFuel.IsEmpty());
  EXPECT_EQ(furnace.mState, FurnaceObject::eSmelting) << "the battery feeds it";
  float charge = battery.mCharge;
  Simulate(10.0f, 0.1f);
  EXPECT_LT(battery.mCharge, charge);
  EXPECT_EQ(furnace.mState, FurnaceObject::eWaitingForPower);
}

TEST_F(ObjectPowerTest, WorthlessFuelAndMissingRecipesStopCleanly)
{
  GeneratorObject& generator = Generator(Fpt3(0, 0, 1), 1.0f);
  generator.mFuel.mItem.mTypeID.mID = uint32_t(mMaterials.GetMaterialID("Rock"));
  auto& furnace = static_cast<FurnaceObject&>(*TestObjectWorld::Place("furnace", Fpt3(8, 0, 1)));
  furnace.mRecipe = 7;
  furnace.mBatchAmount = 1.0f;
  furnace.mState = FurnaceObject::eSmelting;
  mObjects->EnableProcessing(generator);
  mObjects->EnableProcessing(furnace);

  Simulate(0.5f, 0.1f);
  EXPECT_EQ(generator.mState, 0u);
  EXPECT_EQ(generator.mFuel.mItem.mCount, 1.0f) << "nothing burnt, nothing divided by zero";
  EXPECT_EQ(furnace.mState, FurnaceObject::eIdle);
  EXPECT_EQ(mLog.Count("recipe 7 does not exist"), 1u);
  EXPECT_TRUE(mObjects->ProcessingObjects().empty());
}
