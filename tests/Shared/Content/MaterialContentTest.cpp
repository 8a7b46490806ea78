// Materials, products, usable items and recipes declared by a content script: the air swap,
// look-ups, recipe resolution, RecipeMakes and tooltips.

#include "ContentTestSupport.h"

#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"

#include <gtest/gtest.h>

namespace
{
// Checks what the material manager holds after a content script has declared its records, and what
// lookups, recipes and tooltips then make of them. The fixture gives the manager two callbacks,
// one for texture slices and one for object types, then registers the script types and runs the
// installing functions, so each fixture test starts from the same lists. Recipe ingredients are
// still plain names at that point. Tests that read ingredient indices or search outputs therefore
// call Resolve first, and what they expect depends on the order in which the script declared its
// records.
constexpr uint32_t kCrate = 7;
constexpr uint32_t kWorkbench = 8;

// Adds a material manager to the weapon and armor managers of the base class; recipes can name
// content of all three.
class MaterialContentTest : public ContentTest
{
protected:
  // The order matters. The base creates the script engine, the callbacks must be in place before
  // the script adds materials, and the script types must be registered before Install builds a
  // module that uses them.
  void SetUp() override
  {
    ContentTest::SetUp();
    mMaterials = std::make_unique<MaterialManager>();
    gMaterials = mMaterials.get();
    // A renderer's texture list: a new name is appended, a known one keeps its slice.
    mMaterials->SetTerrainTextureIndexer([this](const std::string& name) {
      // Searching before appending keeps a slice stable for its name. When stone asks for "Rock"
      // twice, it gets slice 0 both times, and the next new name gets 1.
      for (size_t i = 0; i < mTextureNames.size(); ++i)
        if (mTextureNames[i] == name)
          return static_cast<int32_t>(i);
      mTextureNames.push_back(name);
      return static_cast<int32_t>(mTextureNames.size() - 1);
    });
    // Stands in for the world object types. Its -1 for an unknown name is also the value a recipe
    // entry keeps when it doesn't resolve.
    mMaterials->SetObjectTypeLookup([](const std::string& name) -> int32_t {
      if (name == "Crate")
        return kCrate;
      return name == "Workbench" ? kWorkbench : -1;
    });
    ASSERT_EQ(MaterialManager::RegisterScriptInterface(mScripts.Engine()), 0);
    Install("materials.as", {"void InstallMaterials()", "void InstallProducts()", "void InstallFood()",
                             "void InstallGear()", "void InstallRecipes()"});
  }
  void TearDown() override
  {
    // The global is cleared before the manager is destroyed, so it never points at a dead object.
    // The base class then takes down its own managers and the engine last.
    gMaterials = nullptr;
    mMaterials.reset();
    ContentTest::TearDown();
  }

  // Turns names into indices. It runs after the install functions because a recipe may name
  // content of any kind, which must have been declared by then.
  void Resolve()
  {
    mWeapons->ResolveAmmoNames();
    mMaterials->ProcessRecipes();
  }
  // Dereferences without a check, so the index must exist. The fixture script installs recipes 0
  // to 2; recipe 3 exists only after AddResetsTheRecords has run.
  const RecipeData& Recipe(uint32_t index) const { return *mMaterials->GetRecipe(index); }

  template <class Record>
  static std::string Tooltip(const Record* record)
  {
    // The lines are joined without a separator, so each line break in an expected text comes from
    // the record's own tooltip.
    std::vector<std::string> lines;
    record->GetTooltip(lines);
    return Joined(lines);
  }

  std::unique_ptr<MaterialManager> mMaterials;
  std::vector<std::string> mTextureNames;
};

// Builds an expected ingredient. The inventory id isn't set here because ExpectItems checks the
// actual one against 0 directly.
InventoryObject Item(ObjectType type, uint32_t id, float count)
{
  InventoryObject item(type);
  item.mTypeID = ObjectID(type, id);
  item.mCount = count;
  return item;
}

// Compares in list order. Ingredients describe a kind and an amount, not an object somebody holds,
// so their inventory id must be 0.
void ExpectItems(const std::vector<InventoryObject>& actual, const std::vector<InventoryObject>& expected)
{
  // Protects the indexing below. A failed ASSERT leaves only this helper, and the calling test
  // goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
  {
    EXPECT_EQ(actual[i].mTypeID, expected[i].mTypeID) << i;
    EXPECT_EQ(actual[i].mInvID, 0u) << i;
    EXPECT_EQ(actual[i].mCount, expected[i].mCount) << i;
  }
}
} // namespace

// The script declares stone, dirt, air and coal, as the texture order in
// TerrainTexturesFollowTheirMaterials shows. Adding air swaps it with stone: air goes from 2 to 0,
// stone from 0 to 2, and dirt stays at 1. Coal comes later and takes 3.
TEST_F(MaterialContentTest, AirIsMaterialZeroAndTheFirstMaterialMovesToTheEnd)
{
  ASSERT_EQ(mMaterials->GetMaterialCount(), 4u);
  const char* order[] = {"air", "dirt", "stone", "coal"};
  for (uint32_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(mMaterials->GetMaterial(i)->mEditorName, order[i]);
    // The stored index and the texture list must follow the swap, since both are addressed by
    // material id.
    EXPECT_EQ(mMaterials->GetMaterial(i)->mIndex, static_cast<int32_t>(i));
    EXPECT_EQ(mMaterials->GetTextureList().At(i)->mName, order[i]);
  }
  EXPECT_EQ(mMaterials->GetMaterialID("AIR"), 0);
  EXPECT_EQ(mMaterials->GetMaterialID("Stone"), 2);
  EXPECT_EQ(mMaterials->GetObjectByName("air"), ObjectID(eMaterial, 0));
  // 4 is the count, so it is the first index past the end. Both getters answer null there.
  EXPECT_EQ(mMaterials->GetMaterial(4), nullptr);
  EXPECT_EQ(mMaterials->GetTextureList().At(4), nullptr);
}

TEST_F(MaterialContentTest, FuelComesFromMaterialsAndProductsOnly)
{
  struct Case
  {
    ObjectID item;
    float fuel;
  };
  // The item's type picks the list to read, and whatever has no fuel gives 0. The id 0xFFFFFFFF is
  // what an unresolved -1 becomes when unsigned, so it must be refused like any other id past the
  // end.
  const Case cases[] = {
    {ObjectID(eMaterial, 3), 12.5f},  // coal
    {ObjectID(eMaterial, 2), 0.0f},   // stone
    {ObjectID(eProduct, 0), 2.0f},    // plank
    {ObjectID(eUsableItem, 0), 0.0f}, // food burns nothing, whatever its record holds
    {ObjectID(eWeapon, 0), 0.0f},
    {ObjectID(eMaterial, 99), 0.0f},  // past the list
    {ObjectID(eProduct, 0xFFFFFFFFu), 0.0f},
    {ObjectID(), 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mMaterials->GetFuelValue(c.item), c.fuel) << c.item.mType << ":" << c.item.mID;
}

TEST_F(MaterialContentTest, TerrainTexturesFollowTheirMaterials)
{
  // Slices are numbered by first request. Stone asks first and gets 0 and 1, dirt gets 2 to 4 and
  // air gets 5. The later swap of stone and air moves their entries but leaves these numbers
  // alone.
  EXPECT_EQ(mTextureNames, (std::vector<std::string>{"Rock", "Rock Under", "Grass", "Dirt Side", "Dirt", "Sky", ""}));
  const MaterialTextures* air = mMaterials->GetTextureList().At(0);
  EXPECT_EQ(air->mTopIndex, 5);
  EXPECT_EQ(air->mBottomIndex, 5);
  const MaterialTextures* stone = mMaterials->GetTextureList().At(2);
  EXPECT_EQ(stone->mTopIndex, 0);
  EXPECT_EQ(stone->mSideIndex, 0);
  EXPECT_EQ(stone->mBottomIndex, 1);
  // The material record carries the same slice number as its entry in the texture list.
  EXPECT_EQ(mMaterials->GetMaterial(2)->mBottomTextureIndex, 1);

  // Looks the textures up by material name, ignoring case, and gives null for an unknown name.
  const MaterialTextures* dirt = FindMaterialTextures("DIRT");
  ASSERT_NE(dirt, nullptr);
  EXPECT_EQ(dirt->mTopIndex, 2);
  EXPECT_EQ(dirt->mSideIndex, 3);
  EXPECT_EQ(dirt->mBottomIndex, 4);
  EXPECT_EQ(dirt->mNoiseFactor, 0.75f);
  EXPECT_EQ(FindMaterialTextures("Granite"), nullptr);
}

TEST_F(MaterialContentTest, AirDeclaredFirstStaysInPlace)
{
  // A separate manager without a texture callback; the fixture's own one stays untouched.
  MaterialManager materials;
  for (const char* name : {"Air", "Rock"})
  {
    // Records are reference counted, so they are made with new and not on the stack. The test
    // doesn't use the pointer again after handing it over.
    auto* record = new MaterialData();
    record->mEditorName = name;
    materials.AddMaterial(record);
  }
  // The names went in as "Air" and "Rock". Adding a record lowers the case of its key, which is
  // what lets lookups ignore case.
  EXPECT_EQ(materials.GetMaterial(0)->mEditorName, "air");
  EXPECT_EQ(materials.GetMaterial(1)->mEditorName, "rock");
  EXPECT_EQ(materials.GetMaterial(1)->mIndex, 1);
  // Without a renderer every slice stays 0.
  EXPECT_EQ(materials.GetTextureList().At(1)->mTopIndex, 0);
}

TEST_F(MaterialContentTest, LookupsByKeyAndTheirErrors)
{
  EXPECT_EQ(mMaterials->GetProductID("IRON BAR"), 1);
  EXPECT_EQ(mMaterials->GetUsableItemID("Berries"), 0);
  EXPECT_EQ(mMaterials->GetRecipeID("smelt iron"), 0);
  EXPECT_EQ(mMaterials->FindProduct("plank"), mMaterials->GetProduct(0));
  EXPECT_EQ(mMaterials->FindUsableItem("Glue"), nullptr);
  // A name that is both a product and a usable item is the usable item.
  EXPECT_EQ(mMaterials->GetObjectByName("berries"), ObjectID(eUsableItem, 0));
  EXPECT_EQ(mMaterials->GetObjectByName("Plank"), ObjectID(eProduct, 0));

  struct Case
  {
    int32_t result;
    const char* function;
    const char* text;
  };
  // The failing lookups run while this table is built, so their log lines already exist when the
  // loop searches for them.
  const Case cases[] = {
    {mMaterials->GetMaterialID("Granite"), "MaterialManager::GetMaterialID", "Error: Could not find material type: Granite"},
    {mMaterials->GetProductID("Glue"), "MaterialManager::GetProductID", "Error: Could not find product type: Glue"},
    {mMaterials->GetUsableItemID("Pie"), "MaterialManager::GetUsableItemID", "Error: Could not find usable item type: Pie"},
    {mMaterials->GetRecipeID("Bake"), "MaterialManager::GetRecipeID", "Error: Could not find recipe: Bake"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.result, -1) << c.text;
    EXPECT_TRUE(LoggedBy(c.function, c.text)) << c.text;
  }
  // This lookup reports failure with a default ObjectID, not with -1 as the lookups for a single
  // kind do.
  EXPECT_EQ(mMaterials->GetObjectByName("Gold"), ObjectID());
  EXPECT_TRUE(LoggedBy("MaterialManager::GetObjectByName", "Error: Could not find object with name: Gold"));
}

TEST_F(MaterialContentTest, ScriptsSeeTheManager)
{
  Resolve();
  ASSERT_EQ(Call("bool ScriptLookups()"), 0) << LogText();
  EXPECT_TRUE(ReturnedBool());
  EXPECT_TRUE(Logged("Error: Could not find material type: Granite"));
}

TEST_F(MaterialContentTest, AddResetsTheScriptsRecords)
{
  ASSERT_EQ(Call("bool AddResetsTheRecords()"), 0) << LogText();
  // Call reports only whether the script ran; the result of the script's own checks is in the
  // returned bool.
  EXPECT_TRUE(ReturnedBool());
  const MaterialData* sand = mMaterials->FindMaterial("sand");
  ASSERT_NE(sand, nullptr);
  // Four materials were installed before, so sand is appended at index 4.
  EXPECT_EQ(sand->mIndex, 4);
  EXPECT_EQ(sand->mNoiseFactor, 0.1f);
  EXPECT_EQ(mMaterials->FindProduct("nail")->mBasePrice, 7.0f);
  EXPECT_EQ(mMaterials->FindUsableItem("jerky")->mSpoilageResult, "Dust");
  // The recipe's armor output set the integral flag although the script never did.
  EXPECT_TRUE(Recipe(3).mIsIntegralRecipe);
  EXPECT_EQ(Recipe(3).mMaxTech, 3);
}

TEST_F(MaterialContentTest, RecipesResolveTheirIngredients)
{
  Resolve();
  const RecipeData& smelt = Recipe(0);
  // The ingredient that can't be found is dropped: none of the three lists has an entry for it.
  // Bullets, weapons, armor and world objects differ, as their failed entries stay with -1.
  ExpectItems(smelt.mInputObjects, {Item(eMaterial, 2, 4)});
  ExpectItems(smelt.mRequiredObjects, {Item(eMaterial, 3, 0.5f)});
  ExpectItems(smelt.mOutputObjects, {Item(eProduct, 1, 1), Item(eUsableItem, 0, 2)});
  // The missing ingredient: the look-up's error, then the recipe's.
  EXPECT_TRUE(LoggedBy("MaterialManager::GetObjectByName", "Error: Could not find object with name: Unobtainium"));
  EXPECT_TRUE(LoggedBy("MaterialManager::ProcessRecipes",
                       "Error: Could not find recipe ingredient: Unobtainium while parsing recipe: Smelt Iron"));
  EXPECT_FALSE(smelt.mIsIntegralRecipe);
}

TEST_F(MaterialContentTest, BulletsWeaponsArmorAndObjectsResolveOrLeaveMinusOne)
{
  Resolve();
  const RecipeData& load = Recipe(1);
  EXPECT_TRUE(load.mIsIntegralRecipe);
  ExpectItems(load.mInputObjects, {Item(eProduct, 1, 0.1f)});
  ASSERT_EQ(load.mInputBullets.size(), 1u);
  EXPECT_EQ(load.mInputBullets[0].mAmmoID, 0);
  EXPECT_EQ(load.mInputBullets[0].mSubTypeID, 0);
  // Failed entries keep their place, so all three remain. The first resolves to sub-type 1, the
  // second has a known ammo but an unknown sub-type, and the third has an unknown ammo.
  ASSERT_EQ(load.mOutputBullets.size(), 3u);
  EXPECT_EQ(load.mOutputBullets[0].mSubTypeID, 1);
  EXPECT_EQ(load.mOutputBullets[0].mCount, 10u);
  EXPECT_EQ(load.mOutputBullets[1].mSubTypeID, -1);
  EXPECT_EQ(load.mOutputBullets[2].mAmmoID, -1);
  EXPECT_TRUE(Logged("Error: Could not find ammosubtype type: Tracer"));
  EXPECT_TRUE(Logged("Error: Could not find ammo type: 10mm"));

  const RecipeData& forge = Recipe(2);
  // Collects just the indices so that a whole list can be compared at once, including the -1 of
  // entries that failed.
  auto indices = [](const std::vector<RecipeItem>& items) {
    std::vector<int32_t> result;
    for (const RecipeItem& item : items)
      result.push_back(item.mTypeIndex);
    return result;
  };
  EXPECT_EQ(indices(forge.mInputWeapons), std::vector<int32_t>{0});
  EXPECT_EQ(indices(forge.mOutputWeapons), (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(indices(forge.mInputArmor), std::vector<int32_t>{-1});
  EXPECT_EQ(indices(forge.mOutputArmor), std::vector<int32_t>{0});
  EXPECT_EQ(indices(forge.mInputWorldObjects), std::vector<int32_t>{kCrate});
  EXPECT_EQ(indices(forge.mOutputWorldObjects), std::vector<int32_t>{kWorkbench});
  // Resolving fills in the index and leaves the name as the script wrote it.
  EXPECT_EQ(forge.mOutputWeapons[0].mName, "AXE");
  EXPECT_TRUE(Logged("Error: Could not find weapon type: Sword"));
  EXPECT_TRUE(Logged("Error: Could not find armor type: Helmet"));
}

TEST_F(MaterialContentTest, WorldObjectsWithoutAnObjectManagerDoNotResolve)
{
  // Must come before Resolve, because the callback is asked while the recipes are processed.
  mMaterials->SetObjectTypeLookup(nullptr);
  Resolve();
  EXPECT_EQ(Recipe(2).mOutputWorldObjects[0].mTypeIndex, -1);
  EXPECT_TRUE(LoggedBy("MaterialManager::ProcessRecipes", "Error: Could not find object type: Workbench"));
}

TEST_F(MaterialContentTest, RecipeMakesSearchesResolvedOutputsOnly)
{
  Resolve();
  struct Case
  {
    uint32_t recipe;
    ObjectID id;
    bool makes;
  };
  // An ammo id packs the ammo into the low 16 bits and the sub-type into the high 16. Ammo 0 with
  // sub-type 1 is therefore 65536. An unresolved -1 fills its half with 0xFFFF, and the cases
  // below make sure that searching for such a pattern never matches a failed entry.
  const Case cases[] = {
    {0, ObjectID(eProduct, 1), true},
    {0, ObjectID(eUsableItem, 0), true},
    {0, ObjectID(eMaterial, 2), false},        // an input
    {0, ObjectID(eProduct, 2), false},         // Berry Paste lost its key to the usable item
    {1, ObjectID(eAmmo, 0u | (1u << 16)), true},
    {1, ObjectID(eAmmo, 0u), false},           // an input bullet
    {1, ObjectID(eAmmo, 0xFFFFu), false},      // 10mm FMJ did not resolve
    {1, ObjectID(eAmmo, 0xFFFF0000u), false},  // 9mm Tracer did not resolve
    {1, ObjectID(eAmmo, 0xFFFFFFFFu), false},
    {2, ObjectID(eWeapon, 0), true},
    {2, ObjectID(eWeapon, 0xFFFFFFFFu), false}, // Sword did not resolve
    {2, ObjectID(eArmor, 0), true},
    {2, ObjectID(eWorldObject, kWorkbench), true},
    {2, ObjectID(eWorldObject, kCrate), false},
    {2, ObjectID(static_cast<ObjectType>(9), 0), false},
    {2, ObjectID(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mMaterials->RecipeMakes(c.recipe, c.id), c.makes) << c.recipe << " " << c.id.mType << " " << c.id.mID;
}

TEST_F(MaterialContentTest, RecipeIndexOutOfRangeIsRefused)
{
  Resolve();
  // 3 is the recipe count and so the first bad index. The largest value shows that the index is
  // treated and logged as unsigned.
  for (uint32_t index : {3u, 0xFFFFFFFFu})
    EXPECT_FALSE(mMaterials->RecipeMakes(index, ObjectID(eProduct, 1)));
  EXPECT_TRUE(LoggedBy("MaterialManager::RecipeMakes", "Error: Recipe index out of range: 4294967295"));
}

TEST_F(MaterialContentTest, Tooltips)
{
  // The comparison is exact, down to spaces and line breaks. Stone has no fuel value, so its text
  // has no fuel lines.
  EXPECT_EQ(Tooltip(mMaterials->FindMaterial("stone")),
            "Material: Stone\nMining Level: 2\nExperiance Gained: 0.25\nHard grey rock.");
  // A fuel quality without a fuel value shows no fuel lines; the mining level prints unsigned.
  EXPECT_EQ(Tooltip(mMaterials->FindMaterial("dirt")), "Material: Dirt\nMining Level: 4294967295\nExperiance Gained: 0.1\n");
  EXPECT_EQ(Tooltip(mMaterials->FindMaterial("coal")),
            "Material: Coal\nMining Level: 0\nExperiance Gained: 1.5\nFuel Value: 12.50\nFuel Quality: 64\nBurns hot.");
  EXPECT_EQ(Tooltip(mMaterials->FindProduct("plank")), "Product: Plank\nFuel Value: 2.00\nFuel Quality: 10\nCut wood.");
  EXPECT_EQ(Tooltip(mMaterials->FindProduct("iron bar")), "Product: Iron Bar\n");
  EXPECT_EQ(Tooltip(mMaterials->FindUsableItem("berries")),
            "Item: Berries\nFood: 2.0 x 10.0 seconds\nHealth: 0.4 x 3.0 seconds\nSpoilage rate: 1.5% per minuteSweet.");
  // An effect type outside the three has no label.
  EXPECT_EQ(Tooltip(mMaterials->FindUsableItem("mushroom")),
            "Item: Odd Mushroom\n1.0 x 1.0 seconds\nEndurance: -3.0 x 2.5 seconds\n");
}

TEST_F(MaterialContentTest, ObjectNamesOfTheThreeKinds)
{
  // The names shown are the display names, not the lower-case keys. Index 4 is one past the last
  // material and gives the fallback text.
  EXPECT_EQ(GetObjectName(ObjectID(eMaterial, 0)), "Air");
  EXPECT_EQ(GetObjectName(ObjectID(eProduct, 2)), "Berry Paste");
  EXPECT_EQ(GetObjectName(ObjectID(eUsableItem, 1)), "Odd Mushroom");
  EXPECT_EQ(GetObjectName(ObjectID(eMaterial, 4)), "Invalid Object");
}

TEST_F(MaterialContentTest, AMaterialHandleOutlivesTheManager)
{
  // The getter returns a const record, but counting references changes it, hence the cast.
  MaterialData* held = const_cast<MaterialData*>(mMaterials->GetMaterial(2));
  // This reference must be taken before the manager goes; it alone keeps the record alive after
  // the reset.
  held->AddRef();
  gMaterials = nullptr;
  mMaterials.reset();
  EXPECT_EQ(held->mName, "Stone");
  EXPECT_EQ(GetObjectName(ObjectID(eMaterial, 2)), "Invalid Object");
  // Gives up the test's reference. The record must not be used after this line.
  held->Release();
}
