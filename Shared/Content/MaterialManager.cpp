/*
 * Holds the content records that scripts declare and turns their names into indices. The add
 * methods copy a script's record into a list, where its position identifies it, and the lookups
 * scan those lists by lower-cased key. ProcessRecipes comes after the adds, once gWeapons, gArmors
 * and the object type lookup are ready, because it resolves recipe names through them. The texture
 * list runs parallel to the materials, so a reordering has to touch both. The name functions given
 * to SetObjectNameLookup reach the records through gMaterials, not through a particular instance.
 */
#include "Shared/Content/MaterialManager.h"

#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <utility>

MaterialManager* gMaterials = nullptr;

namespace
{
constexpr const char* kAir = "air";

// Position of the first record whose stored (lower-cased) key equals the lower-cased name, or -1.
template <class Records, class Key>
int32_t FindKey(const Records& records, const std::string& name, Key key)
{
  // Only the wanted name is lowered here, so a key that still has a capital letter cannot match.
  std::string wanted = ToLower(name);
  for (size_t i = 0; i < records.size(); ++i)
    if (key(records[i]) == wanted)
      return static_cast<int32_t>(i);
  return -1;
}

const std::string& EditorName(const MaterialData* material)
{
  return material->mEditorName;
}

template <class Record>
const std::string& EditorNameOf(const Record& record)
{
  return record.mEditorName;
}

// For lists held by value. The pointer leads into the vector, so the next add to that list may
// leave it dangling; materials sit behind pointers of their own and do not go through here.
template <class Records>
auto At(const Records& records, uint32_t index) -> decltype(&records[0])
{
  return index < records.size() ? &records[index] : nullptr;
}

// Reads gMaterials at the time of the call; with no manager, or an index past the end, the answer
// is null.
const std::string* MaterialName(uint32_t index)
{
  const MaterialData* material = gMaterials ? gMaterials->GetMaterial(index) : nullptr;
  return material ? &material->mName : nullptr;
}

const std::string* ProductName(uint32_t index)
{
  const ProductData* product = gMaterials ? gMaterials->GetProduct(index) : nullptr;
  return product ? &product->mName : nullptr;
}

const std::string* UsableItemName(uint32_t index)
{
  const UsableItemData* item = gMaterials ? gMaterials->GetUsableItem(index) : nullptr;
  return item ? &item->mName : nullptr;
}

// The helpers of ProcessRecipes log through this, so their lines carry its name, and the line
// number is the same whichever helper called.
void ProcessError(const std::string& text)
{
  ErrorLog::Write(__FILE_NAME__, "MaterialManager::ProcessRecipes", __LINE__, ErrorLog::eError, text);
}
} // namespace

MaterialManager::MaterialManager()
{
  SetObjectNameLookup(eMaterial, &MaterialName);
  SetObjectNameLookup(eProduct, &ProductName);
  SetObjectNameLookup(eUsableItem, &UsableItemName);
}

// The lookups are unhooked first, so that no name query reaches a material being released.
// Products, usable items and recipes are held by value and go with their vectors.
MaterialManager::~MaterialManager()
{
  SetObjectNameLookup(eMaterial, nullptr);
  SetObjectNameLookup(eProduct, nullptr);
  SetObjectNameLookup(eUsableItem, nullptr);
  for (MaterialData* material : mMaterials)
    material->Release();
}

void MaterialManager::AddMaterial(MaterialData* material)
{
  if (!material)
    return;
  // Allocated on its own so that its address survives growth of the list. The list keeps this
  // reference until the destructor releases it.
  auto* stored = new MaterialData(*material);
  stored->mIndex = static_cast<int32_t>(mMaterials.size());
  mMaterials.push_back(stored);
  *material = MaterialData();
  stored->mEditorName = ToLower(stored->mEditorName);
  if (mTextureIndexer)
  {
    stored->mTopTextureIndex = mTextureIndexer(stored->mTopTexture);
    stored->mSideTextureIndex = mTextureIndexer(stored->mSideTexture);
    stored->mBottomTextureIndex = mTextureIndexer(stored->mBottomTexture);
  }
  // Done for each material, with or without an indexer, so that a position in mTextures equals the
  // material's index.
  mTextures.Add({stored->mEditorName, stored->mTopTextureIndex, stored->mSideTextureIndex,
                 stored->mBottomTextureIndex, stored->mNoiseFactor});
  // With stone at 0 and dirt at 1, adding air as 2 gives air 0, dirt 1, stone 2. Air added first
  // is in place already, hence the size test.
  if (stored->mEditorName == kAir && mMaterials.size() >= 2)
  {
    // Air is always material 0: the voxel kinds count on it. The old material 0 moves to the end.
    uint32_t last = static_cast<uint32_t>(mMaterials.size() - 1);
    // Only the pointers change places here, so both records' mIndex and the texture entries have
    // to follow.
    std::swap(mMaterials[0], mMaterials[last]);
    mMaterials[0]->mIndex = 0;
    mMaterials[last]->mIndex = static_cast<int32_t>(last);
    mTextures.Swap(0, last);
  }
  // Comes last because it may drop the final reference, and the script's record is still written
  // to above.
  material->Release();
}

void MaterialManager::AddProduct(ProductData* product)
{
  if (!product)
    return;
  // The reference holds only until mProducts grows again, which nothing below causes.
  ProductData& stored = mProducts.emplace_back(*product);
  stored.mIndex = static_cast<int32_t>(mProducts.size() - 1);
  stored.mEditorName = ToLower(stored.mEditorName);
  *product = ProductData();
  product->Release();
}

void MaterialManager::AddUsableItem(UsableItemData* item)
{
  if (!item)
    return;
  UsableItemData& stored = mUsableItems.emplace_back(*item);
  stored.mIndex = static_cast<int32_t>(mUsableItems.size() - 1);
  stored.mEditorName = ToLower(stored.mEditorName);
  item->ResetKeepingNames();
  item->Release();
}

void MaterialManager::AddRecipe(RecipeData* recipe)
{
  if (!recipe)
    return;
  // A recipe added after ProcessRecipes has run keeps its names unresolved.
  mRecipes.push_back(*recipe);
  recipe->Reset();
  recipe->Release();
}

int32_t MaterialManager::GetMaterialID(const std::string& name) const
{
  int32_t index = FindKey(mMaterials, name, &EditorName);
  if (index < 0)
    LOG_ERROR("Could not find material type: " + name);
  return index;
}

int32_t MaterialManager::GetProductID(const std::string& name) const
{
  int32_t index = FindKey(mProducts, name, &EditorNameOf<ProductData>);
  if (index < 0)
    LOG_ERROR("Could not find product type: " + name);
  return index;
}

int32_t MaterialManager::GetUsableItemID(const std::string& name) const
{
  int32_t index = FindKey(mUsableItems, name, &EditorNameOf<UsableItemData>);
  if (index < 0)
    LOG_ERROR("Could not find usable item type: " + name);
  return index;
}

int32_t MaterialManager::GetRecipeID(const std::string& name) const
{
  // Recipe names are kept as written.
  int32_t index = FindKey(mRecipes, name, [](const RecipeData& recipe) { return ToLower(recipe.mName); });
  if (index < 0)
    LOG_ERROR("Could not find recipe: " + name);
  return index;
}

const MaterialData* MaterialManager::FindMaterial(const std::string& name) const
{
  int32_t index = FindKey(mMaterials, name, &EditorName);
  return index < 0 ? nullptr : mMaterials[index];
}

const ProductData* MaterialManager::FindProduct(const std::string& name) const
{
  int32_t index = FindKey(mProducts, name, &EditorNameOf<ProductData>);
  return index < 0 ? nullptr : &mProducts[index];
}

const UsableItemData* MaterialManager::FindUsableItem(const std::string& name) const
{
  int32_t index = FindKey(mUsableItems, name, &EditorNameOf<UsableItemData>);
  return index < 0 ? nullptr : &mUsableItems[index];
}

float MaterialManager::GetFuelValue(ObjectID id) const
{
  if (id.mType == eMaterial)
    if (const MaterialData* material = GetMaterial(id.mID))
      return material->mFuelValue;
  if (id.mType == eProduct)
    if (const ProductData* product = GetProduct(id.mID))
      return product->mFuelValue;
  return 0.0f;
}

ObjectID MaterialManager::GetObjectByName(const std::string& name) const
{
  const ObjectID found = FindObjectByName(name);
  if (found.mType == eNoObjectType)
    LOG_ERROR("Could not find object with name: " + name);
  return found;
}

// Nothing stops two lists from using the same editor name, so the order decides: a name borne by
// both a usable item and a product yields the usable item.
ObjectID MaterialManager::FindObjectByName(const std::string& name) const
{
  if (const MaterialData* material = FindMaterial(name))
    return ObjectID(eMaterial, static_cast<uint32_t>(material->mIndex));
  if (const UsableItemData* item = FindUsableItem(name))
    return ObjectID(eUsableItem, static_cast<uint32_t>(item->mIndex));
  if (const ProductData* product = FindProduct(name))
    return ObjectID(eProduct, static_cast<uint32_t>(product->mIndex));
  return ObjectID();
}

const MaterialData* MaterialManager::GetMaterial(uint32_t index) const
{
  return index < mMaterials.size() ? mMaterials[index] : nullptr;
}

// Calls find without testing it, so it must hold a callable. Materials added afterwards are not
// covered until this runs again.
void MaterialManager::SetImpactSets(const std::function<const ImpactSet*(const std::string& name)>& find)
{
  for (MaterialData* material : mMaterials)
    material->mImpactSetPtr = find(material->mImpactSet);
}

const ProductData* MaterialManager::GetProduct(uint32_t index) const
{
  return At(mProducts, index);
}

const UsableItemData* MaterialManager::GetUsableItem(uint32_t index) const
{
  return At(mUsableItems, index);
}

const RecipeData* MaterialManager::GetRecipe(uint32_t index) const
{
  return At(mRecipes, index);
}

// Ingredients go into separate resolved lists, while bullets, weapons, armor and objects get their
// index written into the entry itself. An unresolved weapon or armor piece therefore stays in its
// list, marked -1 when its manager is absent.
void MaterialManager::ProcessRecipes()
{
  for (RecipeData& recipe : mRecipes)
  {
    ResolveIngredients(recipe, recipe.mInputs, recipe.mInputObjects);
    ResolveIngredients(recipe, recipe.mRequired, recipe.mRequiredObjects);
    ResolveIngredients(recipe, recipe.mOutputs, recipe.mOutputObjects);
    ResolveBullets(recipe.mInputBullets);
    ResolveBullets(recipe.mOutputBullets);
    // Pointers to both vectors let one loop write into the recipe's own entries; a braced list of
    // the vectors themselves would hold copies.
    for (auto* weapons : {&recipe.mInputWeapons, &recipe.mOutputWeapons})
      for (RecipeItem& weapon : *weapons)
        weapon.mTypeIndex = gWeapons ? gWeapons->GetWeaponID(weapon.mName) : -1;
    for (auto* armor : {&recipe.mInputArmor, &recipe.mOutputArmor})
      for (RecipeItem& piece : *armor)
        piece.mTypeIndex = gArmors ? gArmors->GetArmorID(piece.mName) : -1;
    for (auto* objects : {&recipe.mInputWorldObjects, &recipe.mOutputWorldObjects})
      for (RecipeItem& object : *objects)
        object.mTypeIndex = ResolveWorldObject(object.mName);
  }
}

// Names that do not resolve are skipped, so positions in the two lists need not match: iron, an
// unknown name and coal give two objects, with coal at position 1.
void MaterialManager::ResolveIngredients(const RecipeData& recipe, const std::vector<RecipeIngredient>& names,
                                         std::vector<InventoryObject>& resolved) const
{
  for (const RecipeIngredient& ingredient : names)
  {
    // This logs a miss by itself; the error below adds which recipe named the ingredient.
    ObjectID id = GetObjectByName(ingredient.mName);
    if (id.mType == eNoObjectType)
    {
      ProcessError("Could not find recipe ingredient: " + ingredient.mName + " while parsing recipe: " + recipe.mName);
      continue;
    }
    InventoryObject& object = resolved.emplace_back(id.mType);
    object.mTypeID = id;
    object.mInvID = 0;
    object.mCount = ingredient.mAmount;
  }
}

void MaterialManager::ResolveBullets(std::vector<RecipeBullet>& bullets) const
{
  // Both indices are overwritten on each run, with -1 when there is no weapon manager.
  for (RecipeBullet& bullet : bullets)
  {
    bullet.mAmmoID = gWeapons ? gWeapons->GetAmmoID(bullet.mAmmoName) : -1;
    bullet.mSubTypeID = gWeapons ? gWeapons->GetAmmoSubtypeID(bullet.mSubTypeName) : -1;
  }
}

int32_t MaterialManager::ResolveWorldObject(const std::string& name) const
{
  if (mObjectTypes)
    return mObjectTypes(name);
  // Without an object manager no world-object type exists.
  ProcessError("Could not find object type: " + name);
  return -1;
}

bool MaterialManager::RecipeMakes(uint32_t recipe, const ObjectID& id) const
{
  const RecipeData* data = GetRecipe(recipe);
  if (!data)
  {
    LOG_ERROR("Recipe index out of range: " + ToString(recipe));
    return false;
  }
  return data->Makes(id);
}
