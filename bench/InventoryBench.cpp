// The inventory window's per-frame work with a large inventory: the equipment page's update (its
// tree filled from the carried weapons, armour and ammunition, committed and laid out, and the
// selection described) with 50 weapons, 40 armour pieces and 60 ammunition stacks, budget 1 ms;
// and the crafting page's availability pass over 400 recipes against 300 carried stacks, budget
// 0.5 ms. CPU times are the calling thread's.
#include "BenchClock.h"
#include "BenchGuiWorld.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/EquipmentMenu.h"
#include "Client/Windows/InventoryMenu.h"
#include "Client/Windows/InventoryTrees.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/World/Categories.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Two benchmarks each build made-up content and an inventory, publish the content managers through
// global pointers, and time one call per round on this thread. The managers are locals, so each
// benchmark sets its globals before the measured code runs and nulls them before returning.
constexpr uint32_t kWeapons = 50;
constexpr uint32_t kArmor = 40;
constexpr uint32_t kAmmoStacks = 60;
constexpr uint32_t kStacks = 300;
constexpr uint32_t kRecipes = 400;

void BM_EquipmentPageUpdate(benchmark::State& state)
{
  // Nothing in this function sets gInput, which the window's constructor call below dereferences,
  // so this call stays ahead of it.
  GuiWorld& world = TheGuiWorld();
  (void)world;
  Categories categories;
  gCategories = &categories;
  WeaponManager weapons;
  ArmorManager armors;
  gWeapons = &weapons;
  gArmors = &armors;
  // The inventory loops below take type IDs as i % 10, so this count and that modulus must change
  // together.
  for (uint32_t type = 0; type < 10; ++type)
  {
    auto* weapon = new WeaponData();
    weapon->mName = weapon->mEditorName = "Weapon " + std::to_string(type);
    // Ten types fall into four kinds: Kind 0 and Kind 1 get three types each, Kind 2 and Kind 3
    // two.
    weapon->mType = "Kind " + std::to_string(type % 4);
    weapons.AddWeapon(weapon);
    auto* armor = new ArmorData();
    armor->mName = armor->mEditorName = "Armor " + std::to_string(type);
    armor->mLayer = type % 5;
    armors.AddArmor(armor);
    auto* ammo = new AmmoData();
    ammo->mName = ammo->mEditorName = "Ammo " + std::to_string(type);
    weapons.AddAmmo(ammo);
    auto* sub = new AmmoSubType();
    sub->mName = sub->mEditorName = "Sub " + std::to_string(type);
    weapons.AddAmmoSubType(sub);
  }
  LocalPlayer player;
  Inventory& inventory = player.mInventory;
  // One counter runs through all three loops, so no ID repeats: weapons get 1 to 50, armour 51 to
  // 90, ammunition 91 to 150.
  uint32_t invID = 1;
  for (uint32_t i = 0; i < kWeapons; ++i)
  {
    WeaponObject weapon;
    weapon.mTypeID.mID = i % 10;
    weapon.mInvID = invID++;
    // The cast avoids integer division, which would make every condition 0; the values run from 0
    // to 0.98.
    weapon.mCondition = float(i) / kWeapons;
    inventory.mWeapons.push_back(weapon);
  }
  for (uint32_t i = 0; i < kArmor; ++i)
  {
    ArmorObject armor;
    armor.mTypeID.mID = i % 10;
    armor.mInvID = invID++;
    // Six of the 40 pieces are worn: 0, 7, 14, 21, 28 and 35.
    armor.mEquipped = i % 7 == 0;
    inventory.mArmorPieces.push_back(armor);
  }
  for (uint32_t i = 0; i < kAmmoStacks; ++i)
  {
    AmmoObject stack;
    // Each stack gets a different pair, so no two are alike: i = 37 gives AmmoRef(7, 3).
    stack.mTypeID.mID = AmmoRef(int16_t(i % 10), int16_t(i / 10)).Packed();
    stack.mInvID = invID++;
    stack.mCount = 10 + i;
    inventory.mAmmoStacks.push_back(stack);
  }
  inventory.mSelectedWeapon = 3;
  PlayerMessages::CraftingProgressPacket crafting;
  InventoryMenu window(*gInput, player, crafting);
  EquipmentMenu& page = *window.mEquipment;
  // An untimed first update fills the tree, so there is a node to select below and the first fill
  // stays out of the figures.
  page.Update(0.0);
  // The selected weapon is described every frame too.
  page.mTree.ShownRoot().Descend().mSelected = true;
  double cpu = 0.0;
  uint32_t rounds = 0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    page.Update(0.0);
    cpu += ThreadMs() - start;
    ++rounds;
  }
  // The window and the player are destroyed after this, with these globals already null.
  gWeapons = nullptr;
  gArmors = nullptr;
  gCategories = nullptr;
  state.counters["cpu_ms_per_update"] = rounds ? cpu / rounds : 0.0;
  state.counters["budget_ms"] = 1.0;
}
// The reported time is in microseconds, while the counters are in milliseconds.
BENCHMARK(BM_EquipmentPageUpdate)->Unit(benchmark::kMicrosecond);

void BM_CraftingAvailability(benchmark::State& state)
{
  MaterialManager materials;
  gMaterials = &materials;
  for (uint32_t i = 0; i < kStacks; ++i)
  {
    auto* material = new MaterialData();
    material->mName = material->mEditorName = "Material " + std::to_string(i);
    materials.AddMaterial(material);
  }
  for (uint32_t i = 0; i < kRecipes; ++i)
  {
    auto* recipe = new RecipeData();
    recipe->mName = "Recipe " + std::to_string(i);
    // The offsets 0, 31 and 62 keep a recipe's three inputs distinct. Recipe 45 takes 1, 2 and 3
    // of Materials 15, 46 and 77, and requires 0.5 of Material 285.
    for (uint32_t input = 0; input < 3; ++input)
      recipe->AddInput("Material " + std::to_string((i * 7 + input * 31) % kStacks), 1.0f + float(input));
    recipe->AddRequired("Material " + std::to_string((i * 13) % kStacks), 0.5f);
    recipe->mIsIntegralRecipe = i % 2 == 0;
    materials.AddRecipe(recipe);
  }
  // Recipes refer to materials by name, so this waits until all of both are added.
  materials.ProcessRecipes();
  Inventory inventory;
  for (uint32_t i = 0; i < kStacks; ++i)
  {
    InventoryObject item(eMaterial);
    item.mTypeID.mID = i;
    item.mInvID = i + 1;
    // Counts run from 0 to 8, so some recipes fall short: recipe 45 needs 2 of Material 46, but
    // that stack holds 1.
    item.mCount = float(i % 9);
    inventory.mItems.push_back(item);
  }
  TreeNode root;
  // Striding by 8 deals each recipe into exactly one category, 50 apiece: category 3 holds 3, 11,
  // 19 and so on to 395.
  for (uint32_t category = 0; category < 8; ++category)
  {
    TreeNode& node = root.mChildren.emplace_back();
    node.mCategory = true;
    for (uint32_t i = category; i < kRecipes; i += 8)
      node.mChildren.emplace_back().mId = int(i);
  }
  double cpu = 0.0;
  uint32_t rounds = 0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    InventoryTrees::UpdateRecipeAvailability(inventory, root);
    cpu += ThreadMs() - start;
    ++rounds;
    // Keeps the compiler from discarding the pass as work whose result is unused.
    benchmark::DoNotOptimize(root.mState);
  }
  gMaterials = nullptr;
  state.counters["cpu_ms_per_pass"] = rounds ? cpu / rounds : 0.0;
  state.counters["budget_ms"] = 0.5;
}
BENCHMARK(BM_CraftingAvailability)->Unit(benchmark::kMicrosecond);
} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
