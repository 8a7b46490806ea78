// Object types as content scripts declare them: defaults, the script-class binding and the random
// scale rule.

#include "Shared/World/ObjectData.h"
#include "Shared/World/ObjectRefScript.h"

#include "Shared/Foundation/Random.h"
#include "Shared/Script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// A script that sets only a few fields gets these values for the rest, so changing a default
// changes existing content. The ScaleFollowsTheTwoDrawsInOrder test also relies on the defaults
// for the middle scale, the exponents and the chance.
TEST(ObjectDataTest, NewTypeHasTheDefaultsScriptsStartFrom)
{
  ObjectData type;
  EXPECT_EQ(type.mObjectClass, ObjectClass::eNormal);
  EXPECT_EQ(type.mHarvestType, HarvestType::eChop);
  EXPECT_EQ(type.mTypeIndex, -1);
  EXPECT_EQ(type.mHP, 10.0f);
  EXPECT_EQ((std::vector<float>{type.mMinScale, type.mMinScaleExp, type.mMedScale, type.mMaxScale,
                                type.mMaxScaleExp, type.mLargeChance}),
            (std::vector<float>{0.5f, 2.0f, 1.0f, 1.5f, 2.0f, 0.5f}));
  EXPECT_EQ(type.mSpeed, 1.0f);
  EXPECT_EQ(type.mHarvestActionCount, 5.0f);
  EXPECT_EQ(type.mHarvestEndurance, 20.0f);
  EXPECT_TRUE(type.mCanBeStored);
  EXPECT_FALSE(type.mPowerSource || type.mTransparentContainer || type.mNonPhysicalContainer);
  EXPECT_FALSE(type.HasScriptClass());
}

// One chance of a large scale, with the bounds that the results must keep, both inclusive.
struct ScaleCase
{
  float mLargeChance;
  float mLow, mHigh;
};

class ObjectDataScaleTest : public testing::TestWithParam<ScaleCase>
{
};

// With a chance of 0 the second draw can never be below it, so only the lower range from 0.25 to 1
// comes out. A chance of 0.5 uses both ranges, hence the bounds 0.25 and 3.
TEST_P(ObjectDataScaleTest, ScalesStayInTheChosenRange)
{
  ObjectData type;
  type.mMinScale = 0.25f;
  type.mMedScale = 1.0f;
  type.mMaxScale = 3.0f;
  type.mLargeChance = GetParam().mLargeChance;
  // A fixed seed gives the same 2000 scales on each run, so a failure can be repeated.
  Random::Seed(17);
  for (int i = 0; i < 2000; ++i)
  {
    float scale = type.GetScale();
    EXPECT_GE(scale, GetParam().mLow);
    EXPECT_LE(scale, GetParam().mHigh);
  }
}

// A chance of 1 still falls to the lower range when the second draw is 32767 (scale 1 exactly),
// which the upper bound of 3 covers either way.
INSTANTIATE_TEST_SUITE_P(Chances, ObjectDataScaleTest,
                         testing::Values(ScaleCase{0.0f, 0.25f, 1.0f}, ScaleCase{1.0f, 0.25f, 3.0f},
                                         ScaleCase{0.5f, 0.25f, 3.0f}));

TEST(ObjectDataTest, ScaleFollowsTheTwoDrawsInOrder)
{
  ObjectData type;
  // A maximum of 2 and a minimum of 0 both lie 1 away from the default middle of 1, which lets the
  // expected formula leave out the width of the range.
  type.mMaxScale = 2.0f;
  type.mMinScale = 0.0f;
  Random::Seed(5);
  float a = static_cast<float>(Random::Next()) / 32767.0f;
  float c = static_cast<float>(Random::Next()) / 32767.0f;
  float expected = 0.5f > c ? 1.0f + a * a : 1.0f - a * a;
  // Seeding again makes GetScale draw the same two numbers that were just used for the expected
  // value.
  Random::Seed(5);
  EXPECT_FLOAT_EQ(type.GetScale(), expected);
}

struct TooltipCase
{
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores, as GoogleTest requires.
  const char* mName;
  ObjectClass mClass;
  // Without a value the tooltip has no Size line, as the Generator case shows.
  std::optional<float> mItemScale;
  std::vector<std::string> mLines;
};

class ObjectTooltipTest : public testing::TestWithParam<TooltipCase>
{
};

// The same type is described under different classes, so the class alone decides which of the
// capacity, power and fuel figures appear. The description comes last and gets no line break
// added.
TEST_P(ObjectTooltipTest, LinesComeInTheirOrderWithTheirOwnEndings)
{
  ObjectData type;
  type.mName = "Works";
  type.mDescription = "Made of stone.";
  type.mObjectClass = GetParam().mClass;
  type.mSpeed = 1.5f;
  type.mCapacityRecipe = 4.0f;
  type.mCapacityFuel = 100.0f;
  type.mPowerMax = 2500.0f;
  type.mIdleFuelUsage = 0.01f;
  type.mFuelUsage = 0.25f;
  std::vector<std::string> lines;
  type.GetTooltip(lines, GetParam().mItemScale);
  EXPECT_EQ(lines, GetParam().mLines);
}

// The figures are converted for display: a power of 2500 reads 2.5KW, and the generator's fuel
// rates are multiplied by 60, so 0.01 reads 0.60 and 0.25 reads 15.00. The furnace shows the same
// 0.25 as 25 followed by two percent characters. Two of the generator's lines carry no line break,
// and the comparison is exact about that.
INSTANTIATE_TEST_SUITE_P(
    Classes, ObjectTooltipTest,
    testing::Values(TooltipCase{"Generator",
                                ObjectClass::eGenerator,
                                std::nullopt,
                                {"Object: Works\n", "Speed: 1.50\n", "Recipe Capacity: 4\n", "Fuel Capacity: 100\n",
                                 "Max Output: 2.5KW", "Idle Fuel Consumption per minute: 0.60",
                                 "Fuel Consumption per KW/minute: 15.00\n", "Made of stone."}},
                    TooltipCase{"Furnace",
                                ObjectClass::eFurnace,
                                1.25f,
                                {"Object: Works\n", "Size: 1.25\n", "Speed: 1.50\n", "Recipe Capacity: 4\n",
                                 "Fuel Capacity: 100\n", "Fuel Usage: 25%%\n", "Made of stone."}}),
    [](const testing::TestParamInfo<TooltipCase>& info) { return info.param.mName; });

TEST(ObjectDataTest, PlainTypeTooltipIsNameAndDescription)
{
  ObjectData type;
  type.mName = "Rock";
  type.mDescription = "Grey.";
  // The line already present must survive: GetTooltip appends to the list and does not clear it.
  std::vector<std::string> lines{"earlier\n"};
  type.GetTooltip(lines, 1.0f);
  EXPECT_EQ(lines, (std::vector<std::string>{"earlier\n", "Object: Rock\n", "Grey."}));
}

// Prepares a script engine that knows the types named by the scripts below. The base SetUp has to
// run first because the registrations go to its engine, and User must be registered before a
// script can declare a parameter of type User@.
class ObjectClassTest : public ScriptTest
{
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    AngelScript::asIScriptEngine* engine = mScripts.Engine();
    ASSERT_GE(engine->RegisterObjectType("User", 0, AngelScript::asOBJ_REF | AngelScript::asOBJ_NOCOUNT), 0);
    ASSERT_EQ(RegisterObjectRefTypes(engine), 0);
    ASSERT_EQ(ObjectData::RegisterScriptInterface(engine), 0);
  }
};

// Methods are looked up one by one: Forge declares two of them, and the handles for the ones it
// lacks stay null instead of making the binding fail.
TEST_F(ObjectClassTest, BindingFindsTheFactoryAndTheMethodsTheClassDeclares)
{
  ASSERT_NE(BuildText("forge", R"(
    class Forge
    {
      void Initilize(ObjectRef@ self) {}
      int CanPickup(User@ user) { return 0; }
    }
    class Rock {})"),
            nullptr)
    << LogText();
  ObjectData type;
  type.SetObjectClass("forge", "Forge");
  EXPECT_TRUE(type.HasScriptClass());
  EXPECT_NE(type.mInitilize.Get(), nullptr);
  EXPECT_NE(type.mCanPickup.Get(), nullptr);
  EXPECT_EQ(type.mInteract.Get(), nullptr);
  EXPECT_EQ(type.mStateChange.Get(), nullptr);

  // Rock does exist in the module forge, but the module name is wrong, so the earlier binding to
  // Forge is kept.
  type.SetObjectClass("no such module", "Rock"); // nothing changes
  EXPECT_NE(type.mInitilize.Get(), nullptr);
  type.SetObjectClass("forge", "Anvil"); // the module lacks it: the binding empties
  EXPECT_FALSE(type.HasScriptClass());
  EXPECT_EQ(type.mInitilize.Get(), nullptr);
  EXPECT_EQ(type.mScriptClass.Get(), nullptr);
}

// The script uses the enum names and fields unqualified, so it compiles only if the registration
// exposed them. All three scales are 2, which leaves both ranges without width: the result is 2
// whatever the draws are, and no seed is needed.
TEST_F(ObjectClassTest, ScriptsFillTypesWithTheEnumsAndDrawScales)
{
  AngelScript::asIScriptModule* module = BuildText("content", R"(
    float Fill()
    {
      ObjectData d;
      d.mObjectClass = eContainer;
      d.mHarvestType = ePick;
      d.mTransparentContainer = true;
      d.mHarvestToolLevel = 3;
      d.mMinScale = 2; d.mMedScale = 2; d.mMaxScale = 2;
      return d.GetScale();
    })");
  ASSERT_NE(module, nullptr) << LogText();
  // The context must be prepared with the function before Execute, and the return value can be
  // read only after the run has finished.
  mScripts.Context()->Prepare(module->GetFunctionByDecl("float Fill()"));
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  EXPECT_EQ(mScripts.Context()->GetReturnFloat(), 2.0f);
}
} // namespace
