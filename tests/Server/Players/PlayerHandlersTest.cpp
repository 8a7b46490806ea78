// The client's requests about the player's possessions: eating, armor, throwing and placing,
// hotkeys, loading weapons and crafting.

#include "PlayerFixture.h"

#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UsableItemData.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"

#include <limits>

namespace
{
constexpr ObjectID kIron(eMaterial, 3);
constexpr ObjectID kPlank(eProduct, 1);
// AddWeaponType copies only the type, 2, into its magazine. AmmoRef(2, 3) therefore fits the same
// weapon although none is held, while AmmoRef(3, 1) does not fit at all.
constexpr AmmoRef kNineMm(2, 1);

// What the world received: thrown items and dropped buildings.
struct World
{
  // These are clones owned here, so a test can still read a thrown piece after the player has
  // given up its own.
  std::vector<std::unique_ptr<UniversalObject>> mThrown;
  std::vector<Fpt3> mDropped;
  // While set, both hooks return null, which the player takes as a refusal and keeps what it
  // holds.
  bool mRefuse = false;
  ObjectRefHolder mPlaced; // stands for every object the world makes
};
// The hooks are plain functions without a context argument, so they reach the running test's World
// through this pointer. It must be set whenever a hook can be called.
World* gWorld = nullptr;

// Stands in for the world's side of a throw. Any non-null result means the item was taken over,
// and null means the player must keep it.
ObjectRefHolder* Throw(const UniversalObject& item, Fpt3, Fpt3)
{
  if (gWorld->mRefuse)
    return nullptr;
  gWorld->mThrown.push_back(item.Clone());
  return &gWorld->mPlaced;
}

ObjectRefHolder* Drop(const WorldObject&, Fpt3 position, float)
{
  if (gWorld->mRefuse)
    return nullptr;
  gWorld->mDropped.push_back(position);
  return &gWorld->mPlaced;
}

class PlayerHandlersTest : public PlayerFixture
{
protected:
  // The base comes first because it builds the user and the player. The hooks and the two managers
  // are reached through statics and globals, not through the player, so each test sets them anew
  // and TearDown must clear them.
  void SetUp() override
  {
    PlayerFixture::SetUp();
    gWorld = &mWorld;
    Player::SetItemThrower(&Throw);
    Player::SetObjectDropper(&Drop);
    gArmors = &mArmors;
    gWeapons = &mWeapons;
  }
  // The hooks go before gWorld is cleared and before the base destroys the users. Otherwise a drop
  // during that destruction would call Throw or Drop with a null gWorld.
  void TearDown() override
  {
    Player::SetItemThrower(nullptr);
    Player::SetObjectDropper(nullptr);
    gArmors = nullptr;
    gWeapons = nullptr;
    gWorld = nullptr;
    PlayerFixture::TearDown();
  }
  uint32_t AddArmorType(uint32_t slot, uint32_t layer)
  {
    auto* armor = new ArmorData();
    armor->mSlot = slot;
    armor->mLayer = layer;
    mArmors.AddArmor(armor);
    // A type is named by its index in the manager, so the entry just added is the count minus one.
    return mArmors.GetArmorCount() - 1;
  }
  // A weapon type whose magazine takes ammunition type 2.
  uint32_t AddWeaponType(uint32_t clipSize, bool oneAtATime)
  {
    auto* weapon = new WeaponData();
    Magazine magazine;
    magazine.mAmmoType = kNineMm.mType;
    magazine.mClipSize = clipSize;
    magazine.mIndivualReload = oneAtATime;
    // One reload costs 5 endurance, which is why the loading test expects 95 afterwards.
    magazine.mEnduranceReload = 5.0f;
    weapon->mMagazines.push_back(magazine);
    mWeapons.AddWeapon(weapon);
    return mWeapons.GetWeaponCount() - 1;
  }
  // The size bounds how many runs one job may hold: 1 / 0.25 gives 4 runs, and a size of 1 gives a
  // single run. Each run takes ironPerRun iron and yields one plank.
  int32_t AddRecipe(float size, float ironPerRun)
  {
    auto* recipe = new RecipeData();
    recipe->mSize = size;
    // Progress reaches 1 after 10 seconds of Calc, a figure the completion test relies on.
    recipe->mTime = 10.0f;
    InventoryObject input(eMaterial);
    input.mTypeID = kIron;
    input.mCount = ironPerRun;
    recipe->mInputObjects.push_back(input);
    InventoryObject output(eProduct);
    output.mTypeID = kPlank;
    output.mCount = 1.0f;
    recipe->mOutputObjects.push_back(output);
    mMaterials->AddRecipe(recipe);
    return static_cast<int32_t>(mMaterials->GetRecipeCount() - 1);
  }

  // gWorld, gArmors and gWeapons point at these members, so TearDown has to clear them before the
  // fixture itself is destroyed.
  World mWorld;
  ArmorManager mArmors;
  WeaponManager mWeapons;
};

TEST_F(PlayerHandlersTest, EatingNeedsEnoughAndStartsTheEffects)
{
  auto* ration = new UsableItemData();
  ration->mName = "Ration";
  ration->AddEffect(eFood, 2.0f, 10.0f);
  mMaterials->AddUsableItem(ration);
  // The ration is the first usable item added to this test's own MaterialManager, hence index 0.
  ObjectID id(eUsableItem, 0);
  mPlayer->ChangeInventory(id, 2.5f);
  // With 2.5 held, 2.6 is just too much. NaN needs a refusal of its own kind, because every
  // ordering comparison with it is false and a plain "more than held" check would let it pass.
  for (float refused : {1.6f + 1.0f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    mPlayer->HandleUseItem(UseItemPacket{0, refused});
  mPlayer->HandleUseItem(UseItemPacket{5, 1.0f}); // no such item
  EXPECT_EQ(mPlayer->GetInventoryQuantity(id), 2.5f);
  EXPECT_TRUE(Texts().empty());
  mPlayer->HandleUseItem(UseItemPacket{0, 1.0f});
  mPlayer->HandleUseItem(UseItemPacket{0, 1.5f});
  EXPECT_TRUE(mPlayer->mItems.empty());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"You have eaten 1.00 Ration", "You have eaten 1.50 Ration"}));
  ASSERT_EQ(mPlayer->mEffects.size(), 1u);
  // Both meals feed one effect instead of starting two: 1.0 * 10 + 1.5 * 10 = 25.
  EXPECT_EQ(mPlayer->mEffects[0].mRemaining, std::vector<float>{25.0f});
}

TEST_F(PlayerHandlersTest, ADeadPlayerCannotEat)
{
  auto* ration = new UsableItemData();
  mMaterials->AddUsableItem(ration);
  mPlayer->ChangeInventory(ObjectID(eUsableItem, 0), 1.0f);
  // Item and amount are both valid here, so death is the only ground for the refusal. A meal of
  // the whole 1.0 would otherwise have emptied mItems.
  mPlayer->mAlive = false;
  mPlayer->HandleUseItem(UseItemPacket{0, 1.0f});
  EXPECT_EQ(mPlayer->mItems.size(), 1u);
}

TEST_F(PlayerHandlersTest, ArmorOnOneSlotAndLayerAtATime)
{
  uint32_t helmet = AddArmorType(ArmorData::eHead, 0);
  uint32_t hood = AddArmorType(ArmorData::eHead, 1);
  mPlayer->AddArmor(helmet, true);
  mPlayer->AddArmor(hood, true);
  // The third piece has the same slot and layer as the first but is not worn. The hood shares only
  // the slot, so it must stay on when the two helmets change places.
  mPlayer->AddArmor(helmet, false);
  // Drops the messages sent while the armor was added, so that only those of the swap are counted
  // below.
  mSent.clear();
  mPlayer->HandleItemAction(ItemActionPacket{mPlayer->mArmorPieces[2].mInvID});
  EXPECT_FALSE(mPlayer->mArmorPieces[0].mEquipped);
  EXPECT_TRUE(mPlayer->mArmorPieces[1].mEquipped);
  EXPECT_TRUE(mPlayer->mArmorPieces[2].mEquipped);
  std::vector<SentMessage> conditions = Sent(PlayerMessages::eInventory, PlayerMessages::eArmorCondition);
  // A swap reports exactly the two pieces that changed, first the one taken off and then the one
  // put on. The hood is not reported.
  ASSERT_EQ(conditions.size(), 2u);
  EXPECT_EQ(conditions[0].Reader().GetUInt(), mPlayer->mArmorPieces[0].mInvID);
  EXPECT_EQ(conditions[1].Reader().GetUInt(), mPlayer->mArmorPieces[2].mInvID);
  // The same request on a worn piece takes it off, so the action is a toggle.
  mPlayer->HandleItemAction(ItemActionPacket{mPlayer->mArmorPieces[2].mInvID});
  EXPECT_FALSE(mPlayer->mArmorPieces[2].mEquipped);
  mPlayer->HandleItemAction(ItemActionPacket{12345}); // not held: nothing
}

TEST_F(PlayerHandlersTest, ThrowingStaysWithinWhatIsHeld)
{
  mPlayer->ChangeInventory(kIron, 10.0f);
  // Materials use the packet's id and float amount. Ammunition uses the last two fields instead,
  // the packed reference and a whole count, and single pieces are named by inventory id alone.
  mPlayer->HandleDropItem(DropItemPacket{eMaterial, int32_t(kIron.mID), 11.5f, 0, 0});
  EXPECT_TRUE(mWorld.mThrown.empty());
  // A small excess is cut to what is held, so 10.4 throws 10, while the 11.5 above was refused
  // outright and threw nothing.
  mPlayer->HandleDropItem(DropItemPacket{eMaterial, int32_t(kIron.mID), 10.4f, 0, 0});
  ASSERT_EQ(mWorld.mThrown.size(), 1u);
  EXPECT_EQ(mWorld.mThrown[0]->GetAmountFloat(), 10.0f);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 0.0f);
}

TEST_F(PlayerHandlersTest, ThrowingAmmunitionNeedsTheWholeCount)
{
  mPlayer->ChangeAmmo(kNineMm, 5);
  mPlayer->HandleDropItem(DropItemPacket{eAmmo, 0, 0, kNineMm.Packed(), 6});
  // A negative count is below the 5 held, so comparing with the holding alone would accept it, and
  // subtracting it would add a round.
  mPlayer->HandleDropItem(DropItemPacket{eAmmo, 0, 0, kNineMm.Packed(), -1});
  EXPECT_TRUE(mWorld.mThrown.empty());
  mPlayer->HandleDropItem(DropItemPacket{eAmmo, 0, 0, kNineMm.Packed(), 5});
  ASSERT_EQ(mWorld.mThrown.size(), 1u);
  EXPECT_EQ(mWorld.mThrown[0]->GetAmountInt(), 5);
  // Throwing the last round removes the whole entry instead of leaving one with a count of 0.
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm), nullptr);
}

TEST_F(PlayerHandlersTest, ThrowingAPieceRemovesItAndNothingIsLostWithoutAWorld)
{
  mPlayer->AddWeapon(1, 0.5f);
  mPlayer->AddArmor(0, false);
  int32_t weapon = int32_t(mPlayer->mWeapons[0].mInvID);
  int32_t armor = int32_t(mPlayer->mArmorPieces[0].mInvID);
  mWorld.mRefuse = true;
  mPlayer->HandleDropItem(DropItemPacket{eWeapon, weapon, 0, 0, 0});
  EXPECT_EQ(mPlayer->mWeapons.size(), 1u);
  mWorld.mRefuse = false;
  mPlayer->HandleDropItem(DropItemPacket{eArmor, weapon, 0, 0, 0}); // the kind byte does not matter
  // Weapons and armor are found by inventory id whatever the kind byte says, so an id must not be
  // shared between the two lists.
  mPlayer->HandleDropItem(DropItemPacket{eWeapon, armor, 0, 0, 0});
  EXPECT_TRUE(mPlayer->mWeapons.empty());
  EXPECT_TRUE(mPlayer->mArmorPieces.empty());
  ASSERT_EQ(mWorld.mThrown.size(), 2u);
  // The cast relies on the order of the throws: the weapon went first, so it is at index 0. Its
  // condition must travel with it.
  EXPECT_EQ(static_cast<WeaponObject&>(*mWorld.mThrown[0]).mCondition, 0.5f);
  // Having no thrower at all must act like a refusal, so the iron stays with the player.
  Player::SetItemThrower(nullptr);
  mPlayer->ChangeInventory(kIron, 1.0f);
  mPlayer->HandleDropItem(DropItemPacket{eMaterial, int32_t(kIron.mID), 1.0f, 0, 0});
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 1.0f);
}

TEST_F(PlayerHandlersTest, PlacingABuildingPutsItIntoTheWorld)
{
  mPlayer->AddWorldObject(3, 1.0f, 100.0f);
  uint32_t invID = mPlayer->mWorldObjects[0].mInvID;
  mPlayer->mCarried = std::make_unique<WorldObject>();
  // The flag chooses the source: false takes the building with this inventory id, true takes the
  // one being carried, and the id is then 0.
  mPlayer->HandlePlaceObject(PlaceObjectPacket{false, Fpt3(1, 2, 3), 0.0f, invID});
  mPlayer->HandlePlaceObject(PlaceObjectPacket{true, Fpt3(4, 5, 6), 0.0f, 0});
  EXPECT_TRUE(mPlayer->mWorldObjects.empty());
  EXPECT_EQ(mPlayer->mCarried, nullptr);
  EXPECT_EQ(mWorld.mDropped, (std::vector<Fpt3>{Fpt3(1, 2, 3), Fpt3(4, 5, 6)}));
  EXPECT_TRUE(mLog.Contains("User: user7 dropped building: "));
}

TEST_F(PlayerHandlersTest, BuildingsLandOnlyWithinReachOfThePlayer)
{
  mPlayer->SetPosition(Fpt3(100, 0, 0));
  mPlayer->AddWorldObject(3, 1.0f, 100.0f);
  uint32_t invID = mPlayer->mWorldObjects[0].mInvID;
  // The placing tool reaches 50 units; 32 more allow for the player's movement meanwhile.
  mPlayer->HandlePlaceObject(PlaceObjectPacket{false, Fpt3(100, 82.5f, 0), 0.0f, invID});
  mPlayer->mCarried = std::make_unique<WorldObject>();
  // This point is 100 - 17.5 = 82.5 from the player, beyond the 82 allowed, though only 17.5 from
  // the origin. Reach is thus measured from the player, and the limit holds for carried buildings
  // too.
  mPlayer->HandlePlaceObject(PlaceObjectPacket{true, Fpt3(17.5f, 0, 0), 0.0f, 0});
  EXPECT_TRUE(mWorld.mDropped.empty());
  EXPECT_EQ(mPlayer->mWorldObjects.size(), 1u);
  EXPECT_NE(mPlayer->mCarried, nullptr);
  // At 81.5 the same building is accepted, which shows that the earlier refusal left it usable.
  mPlayer->HandlePlaceObject(PlaceObjectPacket{false, Fpt3(100, 81.5f, 0), 0.0f, invID});
  EXPECT_EQ(mWorld.mDropped, std::vector<Fpt3>{Fpt3(100, 81.5f, 0)});
  EXPECT_TRUE(mPlayer->mWorldObjects.empty());
}

TEST_F(PlayerHandlersTest, ABuildingTheWorldRefusesStaysWithThePlayer)
{
  mWorld.mRefuse = true;
  mPlayer->AddWorldObject(3, 1.0f, 100.0f);
  mPlayer->HandlePlaceObject(PlaceObjectPacket{false, Fpt3(1, 2, 3), 0.0f, mPlayer->mWorldObjects[0].mInvID});
  mPlayer->mCarried = std::make_unique<WorldObject>();
  mPlayer->HandlePlaceObject(PlaceObjectPacket{true, Fpt3(1, 2, 3), 0.0f, 0});
  EXPECT_EQ(mPlayer->mWorldObjects.size(), 1u);
  EXPECT_NE(mPlayer->mCarried, nullptr);
}

TEST_F(PlayerHandlersTest, WithoutAWorldTheCarriedBuildingStays)
{
  Player::SetObjectDropper(nullptr);
  mPlayer->mCarried = std::make_unique<WorldObject>();
  mPlayer->HandlePlaceObject(PlaceObjectPacket{true, Fpt3(), 0.0f, 0});
  // Dying must not destroy the carried building either when there is nowhere to put it.
  mPlayer->Die(0);
  EXPECT_NE(mPlayer->mCarried, nullptr);
}

TEST_F(PlayerHandlersTest, HotkeySlotsGrowToTheSlotNamed)
{
  mPlayer->HandleHotkey(HotkeyPacket{1, true, 4});
  mPlayer->HandleHotkey(HotkeyPacket{5, true, 9});
  // Valid slots run from 0 to kMaxHotkeySlots - 1. Without that bound a single request could grow
  // the list to any size.
  mPlayer->HandleHotkey(HotkeyPacket{kMaxHotkeySlots, true, 9});
  mPlayer->HandleHotkey(HotkeyPacket{-1, true, 9});
  // Naming slot 5 grows the list to 6 entries. Slots 2 to 4 are filled in as unset with weapon -1,
  // so they cannot be mistaken for a choice of weapon 0.
  ASSERT_EQ(mPlayer->mHotkeys.size(), 6u);
  EXPECT_TRUE(mPlayer->mHotkeys[1].mSet);
  for (int slot : {2, 3, 4})
  {
    EXPECT_FALSE(mPlayer->mHotkeys[slot].mSet);
    EXPECT_EQ(mPlayer->mHotkeys[slot].mWeapon, -1);
  }
  EXPECT_EQ(mPlayer->mHotkeys[5].mWeapon, 9);
}

TEST_F(PlayerHandlersTest, LoadingTakesAClipAndUnloadingGivesItBack)
{
  uint32_t pistol = AddWeaponType(10, false);
  mPlayer->AddWeapon(pistol, 1.0f);
  mPlayer->ChangeAmmo(kNineMm, 25);
  uint32_t invID = mPlayer->mWeapons[0].mInvID;
  mPlayer->HandleChangeAmmo(ChangeAmmoPacket{invID, AmmoRef(3, 1).Packed()});
  EXPECT_TRUE(mLog.Contains("User attempted to reload weapon with invalid ammo type: user7"));
  mPlayer->HandleChangeAmmo(ChangeAmmoPacket{invID, kNineMm.Packed()});
  // One request fills the whole clip from the reserve: 10 rounds go in and 15 of the 25 remain.
  // The wrong type tried before it took nothing.
  EXPECT_EQ(mPlayer->mWeapons[0].mAmmoCount, 10u);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm)->mCount, 15u);
  EXPECT_EQ(mPlayer->mEndurance, 95.0f);
  mPlayer->HandleUnload(WeaponPacket{invID});
  EXPECT_EQ(mPlayer->mWeapons[0].mAmmoCount, 0u);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm)->mCount, 25u);
  // The type fits the magazine but the player holds none of it, so the emptied weapon must end
  // with no ammunition set.
  mPlayer->HandleChangeAmmo(ChangeAmmoPacket{invID, AmmoRef(2, 3).Packed()});
  EXPECT_FALSE(mPlayer->mWeapons[0].mAmmo.Valid());
  EXPECT_TRUE(mLog.Contains("User attempted to reload weapon with non existant ammo: user7"));
}

TEST_F(PlayerHandlersTest, OneRoundAtATimeUpToTheClip)
{
  uint32_t shotgun = AddWeaponType(2, true);
  mPlayer->AddWeapon(shotgun, 1.0f);
  mPlayer->ChangeAmmo(kNineMm, 5);
  uint32_t invID = mPlayer->mWeapons[0].mInvID;
  // Each of the first two requests moves one round, and the third finds the clip of 2 full and
  // takes nothing, so 5 - 2 = 3 remain.
  for (int i = 0; i < 3; ++i)
    mPlayer->HandleChangeAmmo(ChangeAmmoPacket{invID, kNineMm.Packed()});
  EXPECT_EQ(mPlayer->mWeapons[0].mAmmoCount, 2u);
  EXPECT_EQ(mPlayer->FindAmmo(kNineMm)->mCount, 3u);
  EXPECT_TRUE(mLog.Contains("User already at clip capacity: user7"));
  mPlayer->HandleUnload(WeaponPacket{invID});
  // Unloading also goes one round at a time for this kind of magazine.
  EXPECT_EQ(mPlayer->mWeapons[0].mAmmoCount, 1u);
}

TEST_F(PlayerHandlersTest, SelectingAWeaponTellsTheOthers)
{
  mPlayer->AddWeapon(4, 1.0f);
  mPlayer->HandleWeaponSwap(WeaponPacket{mPlayer->mWeapons[0].mInvID});
  // The result is the weapon's type, 4, not its inventory id. With nothing selected it is -1.
  EXPECT_EQ(mPlayer->GetEquippedWeaponType(), 4);
  mPlayer->HandleWeaponSwap(WeaponPacket{0});
  EXPECT_EQ(mPlayer->GetEquippedWeaponType(), -1);
}

TEST_F(PlayerHandlersTest, CraftingIsLimitedByTheSizeAndTheInputs)
{
  int32_t recipe = AddRecipe(0.25f, 2.0f);
  mPlayer->ChangeInventory(kIron, 7.9995f);
  mPlayer->HandleStartCrafting(StartCraftingPacket{recipe, 10.0f}); // at most 4 runs, 8 iron: 7.9995 will do
  EXPECT_EQ(mPlayer->mCraftRecipe, recipe);
  // The 10 runs asked for are cut to the 4 that the size allows. The shortage of 0.0005 iron is
  // tolerated, and the holding ends at 0, not below.
  EXPECT_EQ(mPlayer->mCraftAmount, 4.0f);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 0.0f);
  EXPECT_EQ(Texts().back(), "Crafting started");
  mPlayer->HandleStartCrafting(StartCraftingPacket{recipe, 1.0f}); // already crafting
  EXPECT_EQ(mPlayer->mCraftAmount, 4.0f);
  mPlayer->HandleCancelCrafting();
  EXPECT_EQ(mPlayer->mCraftRecipe, -1);
  EXPECT_EQ(mPlayer->mCraftInputs.GetObjectCount(), 0u);
  // Cancelling returns what was really taken, not the nominal 8, or starting and cancelling would
  // create iron. The tolerance of 0.0001 is narrow enough to tell the two apart.
  EXPECT_NEAR(mPlayer->GetInventoryQuantity(kIron), 7.9995f, 1e-4f);
  std::vector<std::string> texts = Texts();
  ASSERT_GE(texts.size(), 2u);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test. The
  // returned goods are announced before the cancellation.
  EXPECT_EQ(texts[texts.size() - 2].rfind("You have received: ", 0), 0u);
  EXPECT_EQ(texts.back(), "Crafting cancelled");
  // Zero runs need no iron, yet the request is refused with the same message as a real shortage.
  mPlayer->HandleStartCrafting(StartCraftingPacket{recipe, 0.0f});
  EXPECT_EQ(Texts().back(), "Insufficient input materials");
  EXPECT_TRUE(mLog.Contains("Insufficient resources for crafting from: user7"));
  // The user's handler refuses recipes that do not exist; the player makes no job of one.
  mPlayer->HandleStartCrafting(StartCraftingPacket{recipe + 1, 1.0f});
  EXPECT_EQ(mPlayer->mCraftRecipe, -1);
}

TEST_F(PlayerHandlersTest, AJobCompletesOnlyAfterItsTimeAndDeliversTheOutputs)
{
  int32_t recipe = AddRecipe(1.0f, 1.0f);
  mPlayer->ChangeInventory(kIron, 3.0f);
  mPlayer->Craft(recipe, 1.0f);
  mPlayer->Calc(5.0f);
  mPlayer->Calc(5.0f); // progress exactly 1: not yet
  EXPECT_EQ(mPlayer->mCraftRecipe, recipe);
  EXPECT_FALSE(Sent(PlayerMessages::ePlayerStatus, PlayerMessages::eCraftingProgress).empty());
  // Completion needs progress above 1, so this small step finishes the job.
  mPlayer->Calc(0.1f);
  EXPECT_EQ(mPlayer->mCraftRecipe, -1);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kPlank), 1.0f);
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 2.0f);
  std::vector<std::string> texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Crafting Completed"), texts.end());
  PacketData progress = Sent(PlayerMessages::ePlayerStatus, PlayerMessages::eCraftingProgress).back().Reader();
  // The last progress message carries -1 in place of a recipe, which tells the client that no job
  // is running.
  EXPECT_EQ(progress.GetInt(), -1);
}

TEST_F(PlayerHandlersTest, CancellingFromAScriptGivesTheInputsBackQuietly)
{
  int32_t recipe = AddRecipe(1.0f, 1.0f);
  mPlayer->ChangeInventory(kIron, 3.0f);
  mPlayer->Craft(recipe, 1.0f);
  mSent.clear();
  mPlayer->CancelCrafting();
  // Unlike HandleCancelCrafting, this path sends no "You have received" text, and its own message
  // is spelled with a capital C.
  EXPECT_EQ(Texts(), std::vector<std::string>{"Crafting Cancelled"});
  EXPECT_EQ(mPlayer->GetInventoryQuantity(kIron), 3.0f);
}
} // namespace

namespace
{
TEST_F(PlayerHandlersTest, LeavingDropsTheCarriedBuildingWhereThePlayerLastStood)
{
  // Only the last model view is set, so finding the building at (7, 8, 9) proves that leaving uses
  // this position. The drop goes through the same hook as ordinary placing.
  mPlayer->mLastModelView.mPos = Fpt3(7, 8, 9);
  mPlayer->mCarried = std::make_unique<WorldObject>();
  mUser->DetachPlayer();
  EXPECT_EQ(mPlayer->mCarried, nullptr);
  EXPECT_EQ(mWorld.mDropped, std::vector<Fpt3>{Fpt3(7, 8, 9)});
  EXPECT_EQ(mPlayer->mUser, nullptr);
}
} // namespace
