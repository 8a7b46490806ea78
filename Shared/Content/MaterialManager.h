#pragma once
// The materials, products, recipes and usable items that content scripts declare: four lists
// in the order added, each record's index its position, which is what items, voxels, messages
// and saves carry. The lists only grow. Material 0 is always the one named "air".
// Recipes name their ingredients until ProcessRecipes resolves them, once all content scripts
// (and WeaponManager::ResolveAmmoNames) have run.
// One global instance (gMaterials, "MaterialManager @ gMaterials" for scripts), created empty at
// start-up before any script runs and deleted at shutdown. Engine thread only (client main
// thread, server engine thread).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialTextureList.h"
#include "Shared/Content/ObjectID.h"
#include "Shared/Content/ProductData.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UsableItemData.h"

namespace AngelScript
{
class asIScriptEngine;
}

class MaterialManager
{
public:
  // The client's terrain renderer: the texture slice of a terrain texture name, adding names it
  // does not hold yet. The server sets none and its materials keep slice 0.
  using TerrainTextureIndexer = std::function<int32_t(const std::string& textureName)>;
  // The object manager: the world-object type index of an editor name, or -1 after logging its
  // own "Could not find object type: " line.
  using ObjectTypeLookup = std::function<int32_t(const std::string& name)>;

  // Registers the item names of the three kinds for GetObjectName.
  MaterialManager();
  // Drops the name lookups and the manager's references to the materials; a material a script
  // still holds lives until the script lets go.
  ~MaterialManager();
  MaterialManager(const MaterialManager&) = delete;
  MaterialManager& operator=(const MaterialManager&) = delete;

  // Registers EffectType, UsableItemData, ProductData, RecipeData, MaterialData,
  // MaterialManager and gMaterials. Once, at start-up, after the inventory-object registration
  // (which gives ObjectID). The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // Links to the program's renderer and object manager; set before content scripts run.
  void SetTerrainTextureIndexer(TerrainTextureIndexer indexer) { mTextureIndexer = std::move(indexer); }
  void SetObjectTypeLookup(ObjectTypeLookup lookup) { mObjectTypes = std::move(lookup); }

  // Each stores a copy of the script's record (editor name lower-cased, index set), resets the
  // script's record so it can be filled again and releases the handle. Null is ignored.
  // A material named "air" changes places with material 0.
  void AddMaterial(MaterialData* material);
  void AddProduct(ProductData* product);
  void AddUsableItem(UsableItemData* item);
  void AddRecipe(RecipeData* recipe);

  // Index of the first record whose key equals the name without regard to case; -1 and a
  // "Could not find ... " line in the log when there is none.
  int32_t GetMaterialID(const std::string& name) const;
  int32_t GetProductID(const std::string& name) const;
  int32_t GetUsableItemID(const std::string& name) const;
  int32_t GetRecipeID(const std::string& name) const;

  // The stored records by key, or null; nothing is logged.
  const MaterialData* FindMaterial(const std::string& name) const;
  const ProductData* FindProduct(const std::string& name) const;
  const UsableItemData* FindUsableItem(const std::string& name) const;

  // What an item gives as fuel (smelters and generators): a material's or a product's
  // mFuelValue, 0 for anything else and for an index at or beyond the count.
  float GetFuelValue(ObjectID id) const;

  // The item of that name: a material, else a usable item, else a product. Type -1 and
  // "Could not find object with name: " when none has it.
  ObjectID GetObjectByName(const std::string& name) const;
  // The same without a word when none has it: for names the content may leave out.
  ObjectID FindObjectByName(const std::string& name) const;

  // The stored records by index; null for an index at or beyond the count.
  const MaterialData* GetMaterial(uint32_t index) const;
  const ProductData* GetProduct(uint32_t index) const;
  const UsableItemData* GetUsableItem(uint32_t index) const;
  const RecipeData* GetRecipe(uint32_t index) const;
  uint32_t GetMaterialCount() const { return static_cast<uint32_t>(mMaterials.size()); }
  uint32_t GetProductCount() const { return static_cast<uint32_t>(mProducts.size()); }
  uint32_t GetUsableItemCount() const { return static_cast<uint32_t>(mUsableItems.size()); }
  uint32_t GetRecipeCount() const { return static_cast<uint32_t>(mRecipes.size()); }

  const MaterialTextureList& GetTextureList() const { return mTextures; }

  // The client's game start: each material's impact set, found by the name it carries.
  void SetImpactSets(const std::function<const ImpactSet*(const std::string& name)>& find);

  // Resolves every recipe's ingredient, bullet, weapon, armor and object names, logging each
  // that does not resolve. Appends to the resolved lists, so it runs once per loaded content.
  void ProcessRecipes();

  // Whether the recipe outputs the item. An index at or beyond the recipe count (as a message
  // may carry) is refused with a log line and answers false.
  bool RecipeMakes(uint32_t recipe, const ObjectID& id) const;

private:
  void ResolveIngredients(const RecipeData& recipe, const std::vector<RecipeIngredient>& names,
                          std::vector<InventoryObject>& resolved) const;
  void ResolveBullets(std::vector<RecipeBullet>& bullets) const;
  int32_t ResolveWorldObject(const std::string& name) const;

  // Materials are held by reference: handles that scripts get from GetMaterial stay valid as
  // the list grows.
  std::vector<MaterialData*> mMaterials;
  std::vector<ProductData> mProducts;
  std::vector<RecipeData> mRecipes;
  std::vector<UsableItemData> mUsableItems;
  MaterialTextureList mTextures;
  TerrainTextureIndexer mTextureIndexer;
  ObjectTypeLookup mObjectTypes;
};

extern MaterialManager* gMaterials;
