#pragma once
// One recipe: what a crafting job or a smelter takes, needs at hand and makes. Content scripts
// name the ingredients; MaterialManager::ProcessRecipes turns the names into item identities
// and type indices once every content script has run. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/UniversalObject.h"
#include "Shared/Script/ScriptRef.h"

// A material, product or usable item by name, and how much of it.
struct RecipeIngredient
{
  std::string mName;
  float mAmount = 0.0f;
};

// Cartridges of one ammunition type and sub-type.
struct RecipeBullet
{
  std::string mAmmoName;
  std::string mSubTypeName;
  int32_t mAmmoID = -1;    // -1 until resolved, and when the name is unknown
  int32_t mSubTypeID = -1; // likewise
  uint32_t mCount = 0;

  // Both halves resolved and packed as an AmmoRef would carry them in an ObjectID.
  bool Makes(uint32_t packedAmmo) const;
};

// A weapon, armor or world-object type by name, and how many.
struct RecipeItem
{
  std::string mName;
  int32_t mTypeIndex = 0; // 0 until resolved; -1 when the name is unknown
  uint32_t mCount = 0;
};

class RecipeData : public ScriptRef
{
public:
  // Script methods. Names are kept as written. The bullet, weapon, armor and object forms make
  // the recipe an integral one.
  void AddInput(const std::string& name, float amount);
  void AddRequired(const std::string& name, float amount);
  void AddOutput(const std::string& name, float amount);
  void AddInputBullet(const std::string& ammo, const std::string& subType, uint32_t count);
  void AddOutputBullet(const std::string& ammo, const std::string& subType, uint32_t count);
  void AddInputWeapon(const std::string& name, uint32_t count);
  void AddOutputWeapon(const std::string& name, uint32_t count);
  void AddInputArmor(const std::string& name, uint32_t count);
  void AddOutputArmor(const std::string& name, uint32_t count);
  void AddInputObject(const std::string& name, uint32_t count);
  void AddOutputObject(const std::string& name, uint32_t count);

  // Back to a new record's values, so a script can fill the same record again.
  void Reset() { *this = RecipeData(); }

  // Whether the recipe's resolved outputs include the item.
  bool Makes(ObjectID id) const;

  std::string mName; // lookup key, compared without regard to case
  std::string mType;
  std::string mCategory;
  std::string mDescription;
  float mHeat = 0.0f;
  float mHeatQuality = 0.0f;
  float mTime = 60.0f; // seconds for one job
  float mSize = 1.0f;
  float mPower = 0.0f;
  int32_t mMinTech = 0;
  int32_t mMaxTech = 2147483647;
  bool mIsIntegralRecipe = false;
  bool mRequiresFuel = false;
  std::vector<RecipeIngredient> mRequired;
  std::vector<RecipeIngredient> mInputs;
  std::vector<RecipeIngredient> mOutputs;
  // Filled by ProcessRecipes from the three lists above; unknown names are left out.
  std::vector<InventoryObject> mInputObjects;
  std::vector<InventoryObject> mRequiredObjects;
  std::vector<InventoryObject> mOutputObjects;
  std::vector<RecipeBullet> mInputBullets;
  std::vector<RecipeBullet> mOutputBullets;
  std::vector<RecipeItem> mInputWeapons;
  std::vector<RecipeItem> mOutputWeapons;
  std::vector<RecipeItem> mInputArmor;
  std::vector<RecipeItem> mOutputArmor;
  std::vector<RecipeItem> mInputWorldObjects;
  std::vector<RecipeItem> mOutputWorldObjects;
};
