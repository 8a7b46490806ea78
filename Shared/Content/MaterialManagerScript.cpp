// Script view of materials, products, usable items, recipes and the material manager.

#include "Shared/Content/MaterialManager.h"
#include "Shared/Script/RegisterProperties.h"

#include <angelscript.h>

#include <utility>

using namespace AngelScript;

namespace
{
using MethodList = std::initializer_list<std::pair<const char*, asSFuncPtr>>;

// Registers methods of one type with the this-call convention. That type, and each type a
// declaration mentions, has to be registered beforehand, or AngelScript returns an error code,
// which ends up in the result.
int RegisterMethods(asIScriptEngine* engine, const char* type, MethodList methods)
{
  RegistrationResult result;
  // A failure does not stop the loop: the remaining methods are still tried, and the first
  // negative code is what the caller gets.
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod(type, declaration, method, asCALL_THISCALL);
  return result.Get();
}

// A counted handle to the stored record itself, for scripts; null past the end.
MaterialData* GetMaterialHandle(uint32_t index, MaterialManager* manager)
{
  // The const is cast away because the script's handle is mutable. What a script writes lands in
  // the list's own record and bypasses AddMaterial: a changed editor name is not lower-cased, and
  // a changed texture name gets no new slice.
  auto* material = const_cast<MaterialData*>(manager->GetMaterial(index));
  // The script gives up one reference when it drops the returned handle, so that reference is
  // added here; otherwise the list's own would be used up.
  if (material)
    material->AddRef();
  return material;
}

int RegisterEffectType(asIScriptEngine* engine)
{
  RegistrationResult result;
  // The enum has to exist before values can be added to it. The values come from the C++
  // enumerators, so scripts follow a renumbering there.
  result += engine->RegisterEnum("EffectType");
  result += engine->RegisterEnumValue("EffectType", "eHealth", eHealth);
  result += engine->RegisterEnumValue("EffectType", "eEndurance", eEndurance);
  result += engine->RegisterEnumValue("EffectType", "eFood", eFood);
  return result.Get();
}

int RegisterUsableItemData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<UsableItemData>(engine, "UsableItemData");
  // Each entry pairs a script declaration with a byte offset, and scripts read and write the
  // memory there directly. The declared type must match the member's type: registration cannot
  // detect a mismatch, and an access would then touch the wrong bytes.
  result += RegisterProperties(engine, "UsableItemData",
                               {{"string mName", asOFFSET(UsableItemData, mName)},
                                {"string mEditorName", asOFFSET(UsableItemData, mEditorName)},
                                {"string mDescription", asOFFSET(UsableItemData, mDescription)},
                                {"float mBasePrice", asOFFSET(UsableItemData, mBasePrice)},
                                {"float mSpoilageRate", asOFFSET(UsableItemData, mSpoilageRate)},
                                {"float mSpoilageRateMin", asOFFSET(UsableItemData, mSpoilageRateMin)},
                                {"string mSpoilageResult", asOFFSET(UsableItemData, mSpoilageResult)},
                                {"float mWeight", asOFFSET(UsableItemData, mWeight)}});
  result += RegisterMethods(engine, "UsableItemData",
                            {{"void AddEffect(EffectType,float,float)", asMETHOD(UsableItemData, AddEffect)}});
  return result.Get();
}

int RegisterProductData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<ProductData>(engine, "ProductData");
  // mIndex is not among the properties, so scripts cannot set it; AddProduct assigns it in the
  // stored copy.
  result += RegisterProperties(engine, "ProductData",
                               {{"string mName", asOFFSET(ProductData, mName)},
                                {"string mEditorName", asOFFSET(ProductData, mEditorName)},
                                {"string mDescription", asOFFSET(ProductData, mDescription)},
                                {"string mCategory", asOFFSET(ProductData, mCategory)},
                                {"float mFuelValue", asOFFSET(ProductData, mFuelValue)},
                                {"float mFuelQuality", asOFFSET(ProductData, mFuelQuality)},
                                {"float mBasePrice", asOFFSET(ProductData, mBasePrice)}});
  return result.Get();
}

int RegisterRecipeData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<RecipeData>(engine, "RecipeData");
  // Ingredients are not exposed as properties. Scripts add them by name through the methods below,
  // and ProcessRecipes resolves those names later.
  result += RegisterProperties(engine, "RecipeData",
                               {{"string mName", asOFFSET(RecipeData, mName)},
                                {"string mCategory", asOFFSET(RecipeData, mCategory)},
                                {"string mType", asOFFSET(RecipeData, mType)},
                                {"string mDescription", asOFFSET(RecipeData, mDescription)},
                                {"float mHeat", asOFFSET(RecipeData, mHeat)},
                                {"float mHeatQuality", asOFFSET(RecipeData, mHeatQuality)},
                                {"float mTime", asOFFSET(RecipeData, mTime)},
                                {"float mSize", asOFFSET(RecipeData, mSize)},
                                {"float mPower", asOFFSET(RecipeData, mPower)},
                                {"int mMinTech", asOFFSET(RecipeData, mMinTech)},
                                {"int mMaxTech", asOFFSET(RecipeData, mMaxTech)},
                                {"bool mIsIntegralRecipe", asOFFSET(RecipeData, mIsIntegralRecipe)},
                                {"bool mRequiresFuel", asOFFSET(RecipeData, mRequiresFuel)}});
  // asMETHOD picks a method by name alone, so overloading one of these would call for asMETHODPR.
  // AngelScript cannot compare a declaration with the real C++ signature, so a parameter changed
  // in one has to be changed in the other.
  result += RegisterMethods(
    engine, "RecipeData",
    {{"void AddInput(const string &in,float)", asMETHOD(RecipeData, AddInput)},
     {"void AddRequired(const string &in,float)", asMETHOD(RecipeData, AddRequired)},
     {"void AddOutput(const string &in,float)", asMETHOD(RecipeData, AddOutput)},
     {"void AddInputBullet(const string &in,const string &in,uint)", asMETHOD(RecipeData, AddInputBullet)},
     {"void AddOutputBullet(const string &in,const string &in,uint)", asMETHOD(RecipeData, AddOutputBullet)},
     {"void AddInputWeapon(const string &in,uint)", asMETHOD(RecipeData, AddInputWeapon)},
     {"void AddOutputWeapon(const string &in,uint)", asMETHOD(RecipeData, AddOutputWeapon)},
     {"void AddInputArmor(const string &in,uint)", asMETHOD(RecipeData, AddInputArmor)},
     {"void AddOutputArmor(const string &in,uint)", asMETHOD(RecipeData, AddOutputArmor)},
     {"void AddInputObject(const string &in,uint)", asMETHOD(RecipeData, AddInputObject)},
     {"void AddOutputObject(const string &in,uint)", asMETHOD(RecipeData, AddOutputObject)}});
  return result.Get();
}

int RegisterMaterialData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<MaterialData>(engine, "MaterialData");
  // The members the manager fills in, namely mIndex, the three texture slices and mImpactSetPtr,
  // are not exposed, so a script cannot alter them through a handle from GetMaterial.
  result += RegisterProperties(engine, "MaterialData",
                               {{"string mName", asOFFSET(MaterialData, mName)},
                                {"string mEditorName", asOFFSET(MaterialData, mEditorName)},
                                {"string mImpactSet", asOFFSET(MaterialData, mImpactSet)},
                                {"string mDescription", asOFFSET(MaterialData, mDescription)},
                                {"string mCategory", asOFFSET(MaterialData, mCategory)},
                                {"string mTopTexture", asOFFSET(MaterialData, mTopTexture)},
                                {"string mSideTexture", asOFFSET(MaterialData, mSideTexture)},
                                {"string mBottomTexture", asOFFSET(MaterialData, mBottomTexture)},
                                {"float mNoiseFactor", asOFFSET(MaterialData, mNoiseFactor)},
                                {"bool mSoil", asOFFSET(MaterialData, mSoil)},
                                {"float mBasePrice", asOFFSET(MaterialData, mBasePrice)},
                                {"int mMiningLevel", asOFFSET(MaterialData, mMiningLevel)},
                                {"float mExperienceGain", asOFFSET(MaterialData, mExperienceGain)},
                                {"float mFuelValue", asOFFSET(MaterialData, mFuelValue)},
                                {"float mFuelQuality", asOFFSET(MaterialData, mFuelQuality)}});
  return result.Get();
}

int RegisterManager(asIScriptEngine* engine)
{
  RegistrationResult result;
  // With asOBJ_NOCOUNT, script handles to the manager are not counted and do not keep it alive;
  // its lifetime is the program's business.
  result += engine->RegisterObjectType("MaterialManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  // asCALL_CDECL_OBJLAST passes the object after the declared arguments, which is why
  // GetMaterialHandle takes the index first and the manager second.
  result += engine->RegisterObjectMethod("MaterialManager", "MaterialData@ GetMaterial(uint)",
                                         asFUNCTION(GetMaterialHandle), asCALL_CDECL_OBJLAST);
  // The ID methods return int32_t in C++ but uint to scripts, so a miss, -1, arrives as
  // 4294967295; GetMaterial answers that index with null and RecipeMakes with false. A handle
  // argument brings a reference that the callee must give up, which is why the four add methods
  // end with Release.
  result += RegisterMethods(
    engine, "MaterialManager",
    {{"void AddMaterial(MaterialData@)", asMETHOD(MaterialManager, AddMaterial)},
     {"void AddProduct(ProductData@)", asMETHOD(MaterialManager, AddProduct)},
     {"void AddRecipe(RecipeData@)", asMETHOD(MaterialManager, AddRecipe)},
     {"void AddUsableItem(UsableItemData@)", asMETHOD(MaterialManager, AddUsableItem)},
     {"uint GetMaterialID(const string &in)", asMETHOD(MaterialManager, GetMaterialID)},
     {"uint GetProductID(const string &in)", asMETHOD(MaterialManager, GetProductID)},
     {"uint GetRecipeID(const string &in)", asMETHOD(MaterialManager, GetRecipeID)},
     {"uint GetUsableItemID(const string &in)", asMETHOD(MaterialManager, GetUsableItemID)},
     {"bool RecipeMakes(uint, const ObjectID &in)", asMETHOD(MaterialManager, RecipeMakes)}});
  // Registers the address of the pointer, not its value, so scripts see whichever manager
  // gMaterials holds when they run, and none has to exist yet at registration.
  result += engine->RegisterGlobalProperty("MaterialManager @ gMaterials", &gMaterials);
  return result.Get();
}
} // namespace

// The order matters: EffectType precedes the AddEffect declaration that names it, and the manager
// comes last because its methods take handles to the four record types. The script string type
// must already be registered too, since declarations throughout use it.
int MaterialManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterEffectType(engine);
  result += RegisterUsableItemData(engine);
  result += RegisterProductData(engine);
  result += RegisterRecipeData(engine);
  result += RegisterMaterialData(engine);
  result += RegisterManager(engine);
  return result.Get();
}
